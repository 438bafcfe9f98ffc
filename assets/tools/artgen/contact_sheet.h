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

/// Pages of whole screens put together from the built pictures as the game places them, half size:
/// the level-up panel over each of the 16 growth stages, then every line the episode player shows
/// (background, person, overlay, text box and the line), `perPage` screens a page. `scenes` is the
/// scene description file, whose lines are the ones shown; `lines` the story line file.
std::vector<std::string> lapSheetPages(const std::vector<Picture>& pictures, const std::string& resources,
                                       const std::string& scenes, const std::string& lines, int perPage);
int lapSheetWidth();
int lapSheetHeight(int perPage);

}  // namespace artgen
