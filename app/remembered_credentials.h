#pragma once
// Credentials the person chose to remember, per kind ("LastConfProxy" for
// the server login, "LastHTTPProxy" for web proxies) and endpoint, in the
// per-user settings file (mode 0600): the number kind+"Saved"+endpoint (1
// when remembering was chosen) and, then, the scrambled strings
// kind+"User"+endpoint and kind+"Password"+endpoint.

#include <string>

namespace qor {

struct remembered_credentials {
    bool saved = false;
    std::string user;
    std::string password;
};

// What is remembered; not saved (and empty) when nothing is, or when a
// stored string is not a scrambled text.
remembered_credentials read_remembered_credentials(const std::string& kind, const std::string& endpoint);

// Records the choice; the user name and password are kept only when
// `credentials.saved`, and removed otherwise.
void write_remembered_credentials(const std::string& kind, const std::string& endpoint,
                                  const remembered_credentials& credentials);

}  // namespace qor
