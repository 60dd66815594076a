/*
 * Implements the NTLM version 1 proxy handshake on OpenSSL. set_ntlm_auth1 puts message 1 on a
 * request. set_ntlm_auth3 decodes the proxy's message 2 and puts message 3 on the retried request.
 * Message 3 carries the LM and NT hashes of the password, each turned into a 24-byte DES response
 * to the challenge nonce. Every failure, from a missing algorithm to a malformed challenge, throws
 * xstd::exception through fail.
 */
#include "transports/ntlm.h"

#include <netdb.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "core/base64.h"
#include "core/exception.h"
#include "core/utf.h"

namespace xnet {
namespace {

constexpr const char* proxy_authorization = "Proxy-Authorization";
constexpr std::uint32_t message_1_flags = 0xB203;
constexpr std::uint32_t unicode_flag = 1;

[[noreturn]] void fail(const std::string& message, const char* key, const char* function) {
    throw xstd::exception{message, key, function, __FILE__, __LINE__};
}

// The legacy algorithms live in a library context of their own.
class legacy_context {
public:
    // If the context cannot be created or either provider fails to load, the constructor throws.
    // The function-local static in legacy() then counts as not constructed, so the next call tries
    // again.
    legacy_context() : context_(OSSL_LIB_CTX_new()) {
        if (!context_ || !OSSL_PROVIDER_load(context_, "legacy") ||
            !OSSL_PROVIDER_load(context_, "default")) {
            fail("OpenSSL's legacy provider (MD4, DES) cannot be loaded", "/xnet/ntlm/legacy",
                 "xnet::legacy_context");
        }
    }
    OSSL_LIB_CTX* get() const { return context_; }

private:
    OSSL_LIB_CTX* const context_;  // lives as long as the process
};

OSSL_LIB_CTX* legacy() {
    static const legacy_context context;
    return context.get();
}

std::string upper(std::string text) {
    // ASCII only: bytes outside a to z, including every byte of a multibyte UTF-8 character, pass
    // through unchanged.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return text;
}

std::string utf16le(const std::string& text) {
    std::string bytes;
    // Each UTF-16 unit goes out low byte first, so 0x00E9 becomes E9 00.
    for (const char16_t unit : xstd::utf8_to_wide(text)) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

void append_short(std::string& out, std::uint32_t value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void append_long(std::string& out, std::uint32_t value) {
    append_short(out, value & 0xFFFF);
    append_short(out, value >> 16);
}

// A buffer descriptor: length twice, then the offset's low 16 bits.
void append_buffer(std::string& out, std::size_t length, std::size_t offset) {
    append_short(out, static_cast<std::uint32_t>(length));
    append_short(out, static_cast<std::uint32_t>(length));
    append_long(out, static_cast<std::uint32_t>(offset & 0xFFFF));
}

std::string des_encrypt(const unsigned char* seven, std::string_view block) {
    // Spreads the 56 bits of the seven key bytes over eight bytes, seven bits each in the high
    // positions, leaving the low bit of every byte for parity.
    unsigned char key[8] = {
        seven[0],
        static_cast<unsigned char>(seven[0] << 7 | seven[1] >> 1),
        static_cast<unsigned char>(seven[1] << 6 | seven[2] >> 2),
        static_cast<unsigned char>(seven[2] << 5 | seven[3] >> 3),
        static_cast<unsigned char>(seven[3] << 4 | seven[4] >> 4),
        static_cast<unsigned char>(seven[4] << 3 | seven[5] >> 5),
        static_cast<unsigned char>(seven[5] << 2 | seven[6] >> 6),
        static_cast<unsigned char>(seven[6] << 1),
    };
    for (unsigned char& byte : key) {
        // Odd parity in the low bit.
        const int ones = __builtin_popcount(byte & 0xFE);
        // The low bit is set when the other seven bits hold an even number of ones. 0x06 becomes
        // 0x07, while 0xFE, with seven ones, stays 0xFE.
        byte = static_cast<unsigned char>((byte & 0xFE) | (ones % 2 == 0 ? 1 : 0));
    }
    const std::unique_ptr<EVP_CIPHER, decltype(&EVP_CIPHER_free)> cipher(
        EVP_CIPHER_fetch(legacy(), "DES-ECB", nullptr), &EVP_CIPHER_free);
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(
        EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    unsigned char out[16];
    int size = 0;
    // Padding is off and exactly one 8-byte block is encrypted, so any output size other than 8
    // counts as failure. The cipher and context are fetched on every call and freed by the smart
    // pointers.
    if (!cipher || !context || !EVP_EncryptInit_ex2(context.get(), cipher.get(), key, nullptr, nullptr) ||
        !EVP_CIPHER_CTX_set_padding(context.get(), 0) ||
        !EVP_EncryptUpdate(context.get(), out, &size,
                           reinterpret_cast<const unsigned char*>(block.data()), 8) ||
        size != 8) {
        fail("DES is not available", "/xnet/ntlm/des", "xnet::des_encrypt");
    }
    return std::string(reinterpret_cast<const char*>(out), 8);
}

}  // namespace

ntlm_challenge decode_message_2(std::string_view message) {
    if (message.size() < 32) {
        fail("Wrong size " + std::to_string(message.size()), "/xnet/ntlm/decode_message_2",
             "xnet::decode_message_2");
    }
    // Byte 8 holds the message type; the signature in bytes 0 to 7 is not checked.
    if (message[8] != 2) {
        fail("Wrong type " + std::to_string(static_cast<unsigned char>(message[8])),
             "/xnet/ntlm/decode_message_2", "xnet::decode_message_2");
    }
    ntlm_challenge challenge;
    // Only the low 16 bits of the flags are kept, from bytes 20 and 21, little-endian. The 8-byte
    // nonce follows at offset 24.
    challenge.flags = static_cast<std::uint16_t>(static_cast<unsigned char>(message[20]) |
                                                 static_cast<unsigned char>(message[21]) << 8);
    challenge.nonce = std::string(message.substr(24, 8));
    return challenge;
}

std::string lm_hash(const std::string& password) {
    std::string key = upper(password);
    // Longer passwords are cut to 14 bytes and shorter ones are padded with zero bytes. Each
    // 7-byte half keys one DES encryption of the same constant block.
    key.resize(14, '\0');
    const auto* bytes = reinterpret_cast<const unsigned char*>(key.data());
    constexpr std::string_view magic = "KGS!@#$%";
    return des_encrypt(bytes, magic) + des_encrypt(bytes + 7, magic);
}

std::string nt_hash(const std::string& password) {
    const std::string text = utf16le(password);
    const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md4(EVP_MD_fetch(legacy(), "MD4", nullptr),
                                                              &EVP_MD_free);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (!md4 || !EVP_Digest(text.data(), text.size(), digest, &size, md4.get(), nullptr)) {
        fail("MD4 is not available", "/xnet/ntlm/md4", "xnet::nt_hash");
    }
    return std::string(reinterpret_cast<const char*>(digest), size);
}

std::string ntlm_response(const std::string& hash, std::string_view nonce) {
    if (nonce.size() != 8) {
        fail("Wrong nonce size " + std::to_string(nonce.size()), "/xnet/ntlm/response",
             "xnet::ntlm_response");
    }
    // The 16-byte hash is padded with five zero bytes to 21, giving three 7-byte DES keys.
    std::string keys = hash;
    keys.resize(21, '\0');
    const auto* bytes = reinterpret_cast<const unsigned char*>(keys.data());
    return des_encrypt(bytes, nonce) + des_encrypt(bytes + 7, nonce) + des_encrypt(bytes + 14, nonce);
}

std::string ntlm_message_1(const std::string& workstation, const std::string& domain) {
    const std::string host = upper(workstation);
    const std::string group = upper(domain);
    // The header is 32 bytes: 8 of signature, 4 of type, 4 of flags and two 8-byte descriptors,
    // followed by the host and then the domain. For workstation "pc1" and domain "lan", the host
    // sits at 32, the domain at 35, and the message is 38 bytes.
    std::string message("NTLMSSP\0", 8);
    append_long(message, 1);
    append_long(message, message_1_flags);
    append_buffer(message, group.size(), 32 + host.size());
    append_buffer(message, host.size(), 32);
    return message + host + group;
}

std::string ntlm_message_3(const ntlm_challenge& challenge, const std::string& workstation,
                           const std::string& domain, const std::string& user,
                           const std::string& password) {
    // Bit 0 of the challenge flags selects UTF-16LE for the domain, user and host; otherwise they
    // are sent as they are. The user name is never upper-cased.
    const bool unicode = challenge.flags & unicode_flag;
    const auto text = [unicode](const std::string& value) { return unicode ? utf16le(value) : value; };
    const std::string group = text(upper(domain));
    const std::string name = text(user);
    const std::string host = text(upper(workstation));
    const std::string lm = ntlm_response(lm_hash(password), challenge.nonce);
    const std::string nt = ntlm_response(nt_hash(password), challenge.nonce);
    // The fixed part is 64 bytes: signature, type, six 8-byte descriptors and 4 bytes of flags.
    // With Unicode, domain "lan", user "bob" and host "pc1" take 6 bytes each. The LM response
    // then starts at 82, the NT response at 106, and the message is 130 bytes.
    constexpr std::size_t head = 64;
    const std::size_t total = head + group.size() + name.size() + host.size() + lm.size() + nt.size();
    std::string message("NTLMSSP\0", 8);
    append_long(message, 3);
    std::size_t offset = head + group.size() + name.size() + host.size();
    append_buffer(message, lm.size(), offset);
    append_buffer(message, nt.size(), offset + lm.size());
    append_buffer(message, group.size(), head);
    append_buffer(message, name.size(), head + group.size());
    append_buffer(message, host.size(), head + group.size() + name.size());
    append_buffer(message, 0, total);
    append_long(message, unicode ? 0x8201 : 0x8202);
    return message + group + name + host + lm + nt;
}

void set_ntlm_auth1(xstd::http& request, const std::string& workstation, const std::string& domain) {
    request.remove(proxy_authorization);
    request.add(proxy_authorization, "NTLM " + xstd::encode_base64(ntlm_message_1(workstation, domain)));
}

void set_ntlm_auth3(xstd::http& request, const xstd::http& response, const std::string& workstation,
                    const std::string& domain, const std::string& user, const std::string& password) {
    const std::string value = response.get("Proxy-Authenticate");
    const std::size_t blank = value.find(' ');
    std::string scheme = value.substr(0, blank);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    // The header value must be exactly two words split by one blank: the scheme, compared
    // case-insensitively, and the token. Anything else throws, including an empty value.
    if (blank == std::string::npos || scheme != "ntlm" ||
        value.find(' ', blank + 1) != std::string::npos) {
        fail("No message type 2 response found", "/xnet/set_ntlm_auth3", "xnet::set_ntlm_auth3");
    }
    std::string message = value.substr(blank + 1);
    // The Base64 token after the blank is decoded and read as message 2. A short or mistyped
    // message throws from decode_message_2.
    xstd::decode_base64(message);
    const std::string answer =
        ntlm_message_3(decode_message_2(message), workstation, domain, user, password);
    // An earlier Proxy-Authorization, such as message 1, is removed so the request carries only
    // message 3.
    request.remove(proxy_authorization);
    request.add(proxy_authorization, "NTLM " + xstd::encode_base64(answer));
}

void get_hostname(std::string& host, std::string& domain) {
    char name[256] = {};
    // One byte is held back so the name stays terminated even when it is truncated.
    gethostname(name, sizeof name - 1);
    host = name;
    domain.clear();
    // A dotted host name is split at its first dot: "pc1.lan" gives host "pc1" and domain "lan".
    if (const std::size_t dot = host.find('.'); dot != std::string::npos) {
        domain = host.substr(dot + 1);
        host.resize(dot);
    } else {
        // The DNS suffix of the canonical name.
        addrinfo hints{};
        hints.ai_flags = AI_CANONNAME;
        addrinfo* info = nullptr;
        if (getaddrinfo(name, nullptr, &hints, &info) == 0) {
            // The canonical name is copied before freeaddrinfo releases it.
            const std::string canonical = info->ai_canonname ? info->ai_canonname : "";
            freeaddrinfo(info);
            const std::size_t dot = canonical.find('.');
            if (dot != std::string::npos) domain = canonical.substr(dot + 1);
        }
    }
    if (domain.empty()) {
        char nis[256] = {};
        if (getdomainname(nis, sizeof nis - 1) == 0 && std::string(nis) != "(none)") domain = nis;
    }
    if (host.empty()) host = "host";
    if (domain.empty()) domain = "domain";
}

}  // namespace xnet
