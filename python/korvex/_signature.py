"""Keywords checked by name: a misspelt keyword names itself and the nearest
one the function takes."""

import difflib
import functools
import inspect
from typing import Any, Callable, TypeVar

Function = TypeVar("Function", bound=Callable[..., Any])


def keywords_named(function: Function) -> Function:
    names = tuple(inspect.signature(function).parameters)
    known = frozenset(names)

    @functools.wraps(function)
    def checked(*args: Any, **keywords: Any) -> Any:
        for keyword in keywords:
            if keyword not in known:
                near = difflib.get_close_matches(keyword, names, n=1)
                hint = f" (did you mean '{near[0]}'?)" if near else f" (it takes {', '.join(names) or 'none'})"
                raise TypeError(f"{function.__name__}(): unexpected keyword '{keyword}'{hint}")
        return function(*args, **keywords)

    return checked  # type: ignore[return-value]
