/*
 * Builds and checks the opening headers of a link between relays. The sending relay formats five
 * space-separated words, signs them with HMAC-SHA256 under the shared secret and writes both as
 * headers. The receiving relay recomputes the proof over the exact text and compares it. Only then
 * does it parse the words and check the time window.
 */
#include "relay/relay_link_claim.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <charconv>
#include <vector>

#include "core/text.h"

namespace relay {
namespace {

// A session id, an address and a nonce are short; anything longer is not a claim.
constexpr std::size_t max_field = 128;

// Accepts 1 to 128 characters from '!' to '~'; a space, a control byte or any byte outside that
// range fails, whether char is signed or not.
bool printable_word(std::string_view word) {
    if (word.empty() || word.size() > max_field) return false;
    for (const char c : word) {
        if (c <= ' ' || c > '~') return false;
    }
    return true;
}

}  // namespace

std::string link_claim_text(const link_claim& claim) {
    return claim.session_id + " " + side_name(claim.which) + " " + claim.peer + " " +
           std::to_string(claim.time_s) + " " + claim.nonce;
}

std::string link_proof(std::string_view claim_text, const std::string& secret) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(claim_text.data()), claim_text.size(), digest,
         &size);
    // The SHA-256 digest becomes the hex text of the Relay-Proof header.
    return xstd::to_hex(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::string link_opening(const link_claim& claim, const std::string& secret) {
    const std::string text = link_claim_text(claim);
    // Ends with an empty line, which completes the opening's head for the receiver.
    return "QORMUX / HTTP/1.0\r\n" + std::string(link_claim_header) + ": " + text + "\r\n" +
           link_proof_header + ": " + link_proof(text, secret) + "\r\n\r\n";
}

std::optional<link_claim> parse_link_claim(std::string_view text, std::string& why) {
    std::vector<std::string_view> words;
    // Splits on each single space: two spaces in a row give an empty word, which printable_word
    // then rejects.
    while (!text.empty()) {
        const std::size_t end = text.find(' ');
        words.push_back(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    }
    if (words.size() != 5) {
        why = "the relay link claim has " + std::to_string(words.size()) +
              " words, not session, side, address, time and nonce";
        return std::nullopt;
    }
    for (const auto word : words) {
        if (!printable_word(word)) {
            why = "a word of the relay link claim is empty, too long or not printable";
            return std::nullopt;
        }
    }
    link_claim claim;
    claim.session_id = std::string(words[0]);
    if (words[1] == side_name(side::desk)) {
        claim.which = side::desk;
    } else if (words[1] == side_name(side::client)) {
        claim.which = side::client;
    } else {
        why = "the relay link claim names no side (desk or client)";
        return std::nullopt;
    }
    claim.peer = std::string(words[2]);
    const auto time = words[3];
    // from_chars must consume the whole word: "12a" stops early and is refused, while a leading
    // '-' is accepted.
    const auto parsed = std::from_chars(time.data(), time.data() + time.size(), claim.time_s);
    if (parsed.ec != std::errc() || parsed.ptr != time.data() + time.size()) {
        why = "the time of the relay link claim is not a number";
        return std::nullopt;
    }
    claim.nonce = std::string(words[4]);
    return claim;
}

std::optional<link_claim> verified_link_claim(std::string_view claim_text, std::string_view proof,
                                              const std::string& secret, std::int64_t now_s,
                                              std::string& why) {
    // With an empty secret, anyone could compute the proof, so every link is refused outright.
    if (secret.empty()) {
        why = "this relay takes no relay links: no relay_secret (or redis_password) is configured";
        return std::nullopt;
    }
    const std::string expected = link_proof(claim_text, secret);
    // Compared in constant time and before parsing, so no word of a claim is read unless its text
    // was signed with this secret.
    if (proof.size() != expected.size() ||
        CRYPTO_memcmp(proof.data(), expected.data(), expected.size()) != 0) {
        why = "the relay link's proof does not match this relay's secret";
        return std::nullopt;
    }
    auto claim = parse_link_claim(claim_text, why);
    if (!claim) return std::nullopt;
    // With now_s 1000, the time must lie in 940..1060; 939 is refused as "-61 s off".
    if (claim->time_s < now_s - link_clock_skew_s || claim->time_s > now_s + link_clock_skew_s) {
        why = "the relay link's time is " + std::to_string(claim->time_s - now_s) +
              " s off this relay's clock";
        return std::nullopt;
    }
    return claim;
}

}  // namespace relay
