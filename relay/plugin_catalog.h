#pragma once
// The plugin list that control call 29 answers: one description per signed
// package in the package folder. A description is the package's own (its
// head, see package_description.h) with "size" set to the file's size and
// "download_ticket" to its file name, which is what a download of it on
// sub-channel 3 asks for. Files that are no packages, or whose description
// has no "signature", are left out with a log line.

#include <string>
#include <vector>

#include "core/string_map_packet.h"

namespace relay {

// The descriptions of the packages in `folder`, ordered by file name. A
// missing folder gives none.
std::vector<mirn::string_map> read_plugin_catalog(const std::string& folder);

// The results of call 29: the descriptions as string-map packets, then their
// count as uint32_t, so that the receiver pops the count and then each map
// in order.
mirn::packet plugin_list_results(const std::vector<mirn::string_map>& descriptions);

}  // namespace relay
