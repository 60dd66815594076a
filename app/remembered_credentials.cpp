/*
 * Reads and writes one remembered login, keyed by kind and endpoint, as three settings whose names
 * are kind, a field word and the endpoint joined together. For example, kind "LastHTTPProxy" with
 * endpoint "proxy:8080" reads the flag "LastHTTPProxySavedproxy:8080".
 */
#include "app/remembered_credentials.h"

#include "app/credential_scrambler.h"
#include "core/settings.h"

namespace qor {
namespace {

constexpr const char* own_section = "";

}  // namespace

remembered_credentials read_remembered_credentials(const std::string& kind, const std::string& endpoint) {
    remembered_credentials out;
    // A missing flag, or any value other than 1, means nothing is remembered, and the strings are
    // then not read.
    if (mirn::read_setting_dword(own_section, kind + "Saved" + endpoint).value_or(0) != 1) return out;
    const auto user = unscramble_credential(mirn::read_setting_string(own_section, kind + "User" + endpoint).value_or(""));
    const auto password =
        unscramble_credential(mirn::read_setting_string(own_section, kind + "Password" + endpoint).value_or(""));
    // If either string fails to unscramble, both are discarded, so a half-readable pair is never
    // returned.
    if (!user || !password) return out;
    return {true, *user, *password};
}

void write_remembered_credentials(const std::string& kind, const std::string& endpoint,
                                  const remembered_credentials& credentials) {
    // When saved is false, both strings are overwritten with empty text, so no earlier pair stays
    // behind.
    mirn::write_setting_dword(own_section, kind + "Saved" + endpoint, credentials.saved ? 1 : 0);
    mirn::write_setting_string(own_section, kind + "User" + endpoint,
                               credentials.saved ? scramble_credential(credentials.user) : "");
    mirn::write_setting_string(own_section, kind + "Password" + endpoint,
                               credentials.saved ? scramble_credential(credentials.password) : "");
}

}  // namespace qor
