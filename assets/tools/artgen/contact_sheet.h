// Contact sheet: every built picture as a thumbnail with its path under it, a page at a time, so a
// person can look at the whole picture set at once. The pages embed the built files themselves.
#pragma once

#include <string>
#include <vector>

#include "catalogue.h"

namespace artgen {

constexpr int kSheetColumns = 8;
constexpr int kSheetCellWidth = 200;
constexpr int kSheetCellHeight = 240;

/// Page size for `perPage` pictures a page.
int contactSheetWidth();
int contactSheetHeight(int perPage);

/// SVG pages; throws std::runtime_error when a built picture is missing.
std::vector<std::string> contactSheetPages(const std::vector<Picture>& pictures, const std::string& resources,
                                           int perPage);

}  // namespace artgen
