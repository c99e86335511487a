// The front page of the listing and its date and time stamps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "texts/local_time.h"
#include "texts/revision.h"
#include "report/unit.h"

namespace korvex::listing {

std::string datenow(const LocalTime& t);  // 7 characters, e.g. 05Mar26
std::string timenow(const LocalTime& t);  // 8 characters, e.g. 07:04:09
// The front page of the listing: the framed banner with the solution's
// description (its first 75 characters), date, time and version, then the
// help texts.  Written once per run.
// The template of the framed banner of the front page with the given
// credits (template text).
std::string front_page_template(std::string_view credits);

// The templates of the front page that are assembled from parts (both
// banners and the first help block), as text.
std::vector<std::string> front_page_templates();

void write_front_page(OutUnit& unit, Revision revision, const LocalTime& now, std::string_view title,
                      std::string_view version);

}  // namespace korvex::listing
