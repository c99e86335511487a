// The templates of the program, shared by the tests of the report layer.
#pragma once

namespace kx::test {

// Every template that the program writes or reads with, as the listing and
// file layouts give them, including the assembled front-page templates.
// clang-format off
inline const char* const kProgramTemplates[] = {
    R"T(('    >> FOM INDICATES THE POOREST FIT. (IN DEGR',          'EES.) <<'/))T",
    R"T(('    >>>>>>>>>>FOM INDICATES THE POOREST FIT. (IN DEGR',   'EES.)<<<<<<<<<<<<'//' THE PROGRAM CONTAINS THE DATA FOR A ',     'NUMBER OF LATTICES THAT MAY BE CALLED'/' WITH THE <TEST>',       ' - OPTION. ONE MAY BE CHOOSEN BY NR. (1-42).'/'   0 GIVES A ',   'FULL TEST FOR ALL SETS'/'  -1 IN ADDITION LOOPS OVER ALL ',      'SUPERCELLS AND'/'  -2 OVER ALL SUBCELLS.'//' USE <CELL> / <DA',  'TA> - OPTION TO INPUT USER DATA'/' OPTIONALLY PRECEDED BY:',     '  <CRIT>, <METR>, <SUB> OR <SUPER> SETTINGS.'))T",
    R"T(('   ...THE PROGRAM KORVEX ANALYSES A TRANSLATION ',        'LATTICE AS SUPPLIED BY'/' THE USER [A,B,C,ALFA,BETA,GAMMA',      ' AND LATTICE (P,A,B,C,F,R,I,X)] '/' FOR ITS  METRICAL ',         'SYMMETRY [A = ANORTHIC, M = MONOCLINIC, O = ORTHORHOMBIC, '/     ' T = TETRAGONAL, R = RHOMBOHEDRAL, H = HEXAGONAL, C = CUBI',     'C] '/' AND CENTERING TYPE (P,A,B,C,F,R,I).'//' THE ALGORITH',    'MS FOR THE CELL REDUCTION AND SYMMETRY DETERMINATION ARE'/' BASED ON THOSE OF'/' AND RESP..'//' THE ANALYSIS IN TERMS OF PSEUDO ',     'OR METRIC SYMMETRY IS BASED ON'/' THE VALUE OF THE EXPERI',      'MENTAL ERROR (USE <METR> - OPTION TO CHANGE THIS VALUE).'))T",
    R"T(('   INPUT CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2), F9.2))T",
    R"T(('   PRIM. CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2), F9.2))T",
    R"T(('   REDUC CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2),             F9.2////'   TRANFORMATION MATRIX:  INPUT TO REDUCED CELL', 9X,    'NIGGLI MATRIX'/1X, 75(1H=)/'  (A'')   (', 3(F5.2), ') (A)',      20X, '(A.A,B.B,C.C/B.C,A.C,A.B)'/'  (B'') = (', 3(F5.2),          ') (B).', 17X, 3(F9.3)/'  (C'')   (', 3(F5.2), ') (C)', 18X,      3(F9.3)//))T",
    R"T(('  (A'')   (', 3(F5.2), ') (A)   (X'')   (', 3(F5.2),      ') (X)   ', 10(A)))T",
    R"T(('  (B'') = (', 3(F5.2), ') (B).  (Y'') = (', 3(F5.2),      ') (Y).  ', 21(A)))T",
    R"T(('  (C'')   (', 3(F5.2), ') (C)   (Z'')   (', 3(F5.2),      ') (Z)   FOM: ', F5.3/))T",
    R"T(('  CONV. CELL   ', 1A, 4X, 1A, 3(1X, F7.3), 3(2X, F6.2),   1X, F9.2/1X, 79(1H-)))T",
    R"T(('  INPUT CELL   ', 5X, 1A1, 3(1X, F7.3), 3(2X, F6.2), 1X,  F9.2/1X, ' REDUC CELL   ', 5X, 1A1, 3(1X, F7.3), 3(2X, F6.2),     1X, F9.2))T",
    R"T(('  OUTPUT CELL', 4X, A1, 1X, 3(F8.3), 3(F8.2), F9.2))T",
    R"T((' ...THE PROGRAM SEARCHES FOR TWO-FOLD AXES  OF THE RE',   'DUCED LATTICE WITH'/' THE PROPERTY  OF COINCIDING DIRECT AND',   ' RECIPROCAL LATTICE VECTORS. '/' IN VIEW OF EXPERIMENTAL ',      'ERROR, A SMALL ANGULAR RANGE OF COINCIDENCE '/' SHOULD ',        'BE CONSIDERED (USE <CRIT> - OPTION TO CHANGETHIS VALUE).'/       ' THE CORRESPONDING PARAMETER MAY BE SET TO A VALUE AS CRI',      'TICAL AS THE ASSUMED '/' MAXIMUM EXPERIMENTAL ERROR OR TO',      ' A SOMEWHAT HIGHER ANGLE TO CATCH CASES OF '/' PSEUDO-SYM',      'METRY AND POSSIBLE TWINNING. (MAXIMUM ALLOWED VALUE = ',         '5 DEGREES.)'/' THE SYMMETRY OF A CELL BASED ON COINCIDENCE ANG', 'LES LESS THAN THE '/' EXP. ERROR IS MARKED AS METRICAL, O',      'THERWISE PSEUDO. '/))T",
    R"T((' INPUT CELLPARAMETERS OUTSIDE THE LIMITS:'/'  ... 0 -- ', '150 ANGSTR. AND 0 -- 180 DEGREES ...'))T",
    R"T(('1', 4(/), 4X, 75A1/1X, 70(1H*)/' *', 68X, '*'/' *', 68X,  '*'/' *', 68X, '*'/' *', 21X, '----   K O R V E X   ----', 22X,   '*'/' *', 27X, ' = = = = = = ', 28X, '*'/' *', 68X, '*'/' *',     68X, '*'/' *', 68X, '*'/' *', 21X, 25(1H=), 22X, '*'/' *', 21X,   2X,A7,6X, A8, 24X, '*'/' *', 21X, 25(1H=), 22X, '*'/' *', 68X,    '*'/2(' *', 68X, '*'/), ' *', 68X, '*'/' ', 69(1H*), '*'/' *',    1X, 12(1H*, 1X), '   K O R V E X   ', 14(1H*, 1X)/' *', 69(1H*)/  ' *', 68X, '*'/' *', 4X, 'PROGRAM TO DETERMINE THE METRICAL SY',  'MMETRY OF A GIVEN LATTICE', 3X, '*'/' *', 68X, '*'/' *', 6X, 'FIRST', 20X, 'CREDIT', 32X, '*'/' *', 68X, '*'/' *', 69(1H*)/' *', 68X, '*'/' *', 5X,             '   LATTICE SYMMETRY DETERMINATION (VERSION', A10, ' - QX)', 5X,  '*'/' *', 68X, '*'/' *', 69(1H*), 5(/)/8X, 'REFERENCES:'/6X,      60(1H=)/8X, 'REFERENCE'/6X, 60(1H=), 6(/), '1'// ))T",
    R"T(('1'/'  CELL CONTROL NO.: ', I2/1X, 24(1H=)//'  FROM: ',    75(A1)/))T",
    R"T(('Direct cell:      a         b         c        ',         'alpha      beta     gamma'/                                      12X,3F10.4,3F10.3//                                               'Powder cell:     Q(A)      Q(B)      Q(C)      Q(D)      ',      'Q(E)      Q(F)'/                                                 12X,6F10.3/))T",
    R"T(('I20   Merit     Volume   V/V1  BL  IndexProg     ',       'Run Date/Time   Pedigree'/                                       I3,A8,F11.3,F7.2,3X,A1,2X,A12,1X,A7,1X,A8,A7/))T",
    R"T(('Running summary of Korvex analyses of all solutions ',     'logged so far for this dataset name,'/                           'sorted in descending order of original I20 then Merit ',         '(as defined by each program)'/                                   '                                                   ',            'Korvex/Niggli Reduced cell ---------------------------',         '---------     Input cell from indexing summary -------',         '-------------------------'/                                      'I20  Merit IndexProg     Date     Time    Pedig    Volume   ',   'V/V1     a        b        c     alpha    beta   gamma     ',    'Volume   V/RV BL    a        b        c     alpha    beta   ',   'gamma   Description (up to 80-chars, from Run-Title line)'))T",
    R"T((/'   SORTED AXIAL LENGTH OF THE REDUCED CELL'/3X, 39(1H-)/ ))T",
    R"T((/'  AFTER DELETING THE LAGERST DELTA:', 2X, '=>  =>',      '  NOT EVEN PSEUDO ', A12/))T",
    R"T((/'  AFTER DELETING THE TWO LAGERST DELTAS:', 2X, '=>  =',  '>  NOT EVEN PSEUDO ', A12/))T",
    R"T((/' ** CELL REDUCTION FAILED: DEGENERATE CELL - NO ANALYSIS **'/))T",
    R"T((/' ** Failed to open file "',A,'" in this directory **'))T",
    R"T((/' ERROR..... NOT YET GIVEN THE CELL CONSTANTS'))T",
    R"T((/' Error while reading "',A12,'"'))T",
    R"T((/' Error while trying to open "',A12,'"'))T",
    R"T((//'  .....GIVE INPUT ITEMS FOR THE NEXT CELL....',         '  (NUMBER: ', I2, ')'//))T",
    R"T((//'  ....FLAGS:  - SUB - SUPER - IDET - NOSCREEN - PRINT', ' - MORE -  CRIT -  METR -  '/16X, I2, 5X, I2, 6X, I2, 6X, I2,    8X, I2, 6X, I2, 5X, F4.1, 4X, F4.3))T",
    R"T((//' * ', 67(1H=), ' *'/' *', 69(1H ), '*'/' *   ',         '        M E T R I C A L   S Y M M E T R Y   P R O G R A M',      '         *'/' *           = = = = = = = =   = = = = = = =',      ' =   = = = = = = =         *'/' *', 69(1H ), '*'/' * ', 67(1H*), ' *'/' * ***** NOTICE *****  EXPERIMENTAL VERSION, MAY CONTAIN',  ' ERRORS ****** *'/' * ', 67(1H*), ' *'/' * ', 67(1H ), ' *'/     ' *', 68(1H ), ' *'/' *', 15X, '***** K O R V E X *****', 30X,    ' *'/' *', 21X, '= = = = = =', 36X, ' *'///'    KORVEX - ',       'EXP. VERSION:', A10, '  -   TYPE <MANUAL> FOR HELP'/))T",
    R"T((//' === TRANSFORMATION MATRIX: INPUT (A,B,C) TO CON',      'VENTIONAL CELL(A'', B'', C'') === '/1X, 77(1H=)))T",
    R"T((//' THERE IS SOMETHING WRONG IN TYPE ANALYSIS'))T",
    R"T((///))T",
    R"T((///2X, 75(1H=)/8X, '=>  =>  =>', 8X, 'FOUND ---', I2,      ' --- POSSIBLE 2-FOLD AXES'/19X, ' MAX. DELTA:    ', F5.3/1X,     75(1H=)/))T",
    R"T((///31X, 'POSSIBLE 2-FOLD AXES'/31X, 20(1H-)/29X, 'ROWS',   16X, 'PRODUCTS'/' NR', 5X, 'D', 7X, 'N', 5X, 'DIRECT', 6X,        'RECIPROCAL', 4X, 'DOT  DELTA', 9X, 'ANGLE BETWEEN TWO ',         'DIRECT AXES '/1X, 125(1H-)))T",
    R"T((//14X, 'LATT', 4X, 'A', 7X, 'B', 7X, 'C', 7X, 'ALF', 5X,   'BET', 5X, 'GAM', 6X, 'VOL'/1X, 75(1H-)))T",
    R"T((//A1/                                                      'Korvex analyses for solution ',I4,' in Zandrite ',               'summary file for dataset ',A8/))T",
    R"T((//A1/                                                      'Korvex analysis for solution ',I4,' in Zandrite ',               'summary file for dataset ',A8/))T",
    R"T((/11X, '=>  =>  =>  NOT EVEN PSEUDO ', A12/))T",
    R"T((/13X, 'LAT0', 1X, 'LATT', 3X, 'A', 7X, 'B', 7X, 'C', 7X,   'ALFA', 4X, 'BET', 5X, 'GAM', 7X, 'VOL'/1X, 79(1H-)))T",
    R"T((/8X, '  THE CRITICAL VALUES USED ARE:'/6X, 39(1H=)/8X,     'BETWEEN THE AXES  =>  ', F6.3, ' DEGREE'/8X, 'PSEUDO/METRICAL',  '   =>  ', F6.3, ' DEGREE'/6X, 39(1H=)/))T",
    R"T((/I5,' solutions processed'/))T",
    R"T((1X, 79(1H=)/))T",
    R"T((1X, I2, 2X, F7.3, 3X, I2, 1X, 3I4, 2X, 3I4, 4X, I2, 4X,    F5.3, 3X, 9(1X, F6.1)))T",
    R"T((3(2X, I2, 2X, 3(I3), 2X, F7.3, 3X)))T",
    R"T((56X, I2, 2X, 3(I3), 2X, F7.3))T",
    R"T((7X,20A4/))T",
    R"T((I2,A8,1X,A12,1X,A7,1X,A8,A7,F11.3,F6.2,                     3F9.4,3F8.3,F11.3,F6.2,1X,A1,3F9.4,3F8.3,2X,20A4))T",
    R"T((I2,A8,F11.3,F6.2,1X,A1,1X,A12,1X,A7,1X,A8,A7,               3F9.4,3F8.3,6F10.4,1X,20A4))T",
    R"T((a2,'  run time ',f8.2,3x,a))T",
    R"T((a2,2x,i8))T",
    R"T((i2.2,':',i2.2,':',i2.2))T",
    R"T((i2.2,a3,i2.2))T",
};
// clang-format on

}  // namespace kx::test
