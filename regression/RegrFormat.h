#pragma once
// Formatting helpers of the regression report.

#include <span>
#include <string>
#include <string_view>

#include "SysUtils.h"

namespace regr {

// The text of a pattern with several % items, through vcl::Format. The pattern is lower-cased
// first. An "%f" item whose text would be wider than the item's width, or would show only zeros
// for a non-zero value, is written as "%g" with the same width and precision instead; the text
// between items is kept.
std::string FormatWithFallback(std::string_view pattern, std::span<const vcl::FormatArg> args);

template <typename... A>
std::string FormatWithFallback(std::string_view pattern, const A &...args) {
  const vcl::FormatArg list[] = {vcl::FormatArg(args)..., vcl::FormatArg(0)};
  return FormatWithFallback(pattern, std::span<const vcl::FormatArg>(list, sizeof...(A)));
}

} // namespace regr
