/*
 * Builds the holder of an unpacked plugin by moving in its key, folder lock, written files and
 * library path; it does no other work.
 */
#include "plugins/plugin_extracted.h"

namespace qor {

plugin_extracted::plugin_extracted(std::string key, std::unique_ptr<mirn::lock_directory> lock,
                                   std::unique_ptr<unpacked_files> files, std::string library_path)
    : key_(std::move(key)),
      lock_(std::move(lock)),
      files_(std::move(files)),
      library_path_(std::move(library_path)) {}

}  // namespace qor
