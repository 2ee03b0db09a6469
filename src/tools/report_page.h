// The report page: one self-contained HTML file, report_page.html beside this header (styles and
// script inline, nothing fetched), into which the replay puts its JSON record at the placeholder
// @REPLAY_JSON@. The map and the creatures are drawn on canvases, one frame at a time, so a hundred
// creatures over thousands of steps stay smooth; the only elements made per creature are the rows
// of the ranking table, once. The build embeds the file as it is.
#pragma once

#include <string_view>

// The page's bytes, as the file holds them.
std::string_view report_page();
