// Proxy authentication's texts: challenges parsed, Basic and Digest values
// (the RFC 2617 example), and NTLM v1 against the published test vectors
// (password "Password", server challenge 0123456789abcdef).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/exception.h"
#include "core/text.h"
#include "transports/http_auth.h"
#include "transports/ntlm.h"

namespace {

std::string hex(const std::string& bytes) { return xstd::to_hex(bytes); }

std::string unhex(const std::string& text) {
    std::string bytes;
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

xstd::http answer_with(const std::vector<std::string>& challenges) {
    std::string head = "HTTP/1.1 407 Proxy Authentication Required\r\n";
    for (const std::string& value : challenges) head += "Proxy-Authenticate: " + value + "\r\n";
    head += "\r\n";
    xstd::http answer;
    answer.set_request(false);
    std::string body;
    answer.push(head, body);
    return answer;
}

TEST(HttpAuth, ChallengesAreReadIntoSchemesAndParameters) {
    const xnet::challenge_table table = xnet::get_http_auth(answer_with(
        {"Digest realm=\"tunnel test\", nonce=\"a,b\", qop=\"auth,auth-int\", stale=false",
         "Basic realm=\"squid\"", "NTLM", "NEGOTIATE"}));
    ASSERT_EQ(table.size(), 4u);
    EXPECT_EQ(table.at("digest").at("realm"), "tunnel test");
    EXPECT_EQ(table.at("digest").at("nonce"), "a,b");
    EXPECT_EQ(table.at("digest").at("qop"), "auth,auth-int");
    EXPECT_EQ(table.at("digest").at("stale"), "false");
    EXPECT_EQ(table.at("basic").at("realm"), "squid");
    EXPECT_TRUE(table.at("ntlm").empty());
    EXPECT_TRUE(table.count("negotiate"));
}

TEST(HttpAuth, MalformedChallengesAreParseErrors) {
    for (const std::string value : {"Basic realm", "Digest realm=\"open", "Digest realm=\"a\"b",
                                    "Digest realm=\"a\" nonce=\"b\""}) {
        SCOPED_TRACE(value);
        try {
            xnet::get_http_auth(answer_with({value}));
            ADD_FAILURE() << "accepted";
        } catch (const xstd::exception& e) {
            EXPECT_EQ(e.message, "Parse error");
            EXPECT_EQ(e.key, "/xnet/http_auth/parse");
        }
    }
}

TEST(HttpAuth, DigestIsUsedOnlyWhenItsAlgorithmAndQopAreKnown) {
    const std::vector<std::pair<xnet::challenge, bool>> cases = {
        {{}, true},
        {{{"algorithm", "MD5"}, {"qop", "auth"}}, true},
        {{{"algorithm", "md5-sess"}, {"qop", "auth-int, auth"}}, true},
        {{{"qop", "auth-int"}}, false},
        {{{"algorithm", "md5-sess"}}, false},
        {{{"algorithm", "SHA-256"}, {"qop", "auth"}}, false},
    };
    for (const auto& [challenge, supported] : cases) {
        EXPECT_EQ(xnet::digest_supported(challenge), supported);
    }
}

TEST(HttpAuth, BasicValueAndItsForbiddenUserName) {
    xstd::http request = xstd::http::make_request("GET", "/", 1, 1);
    request.add("Proxy-Authorization", "stale");
    xnet::set_basic_auth(request, "Aladdin", "open sesame");
    EXPECT_EQ(request.get("Proxy-Authorization"), "Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    EXPECT_EQ(request.headers().count("Proxy-Authorization"), 1u);
    EXPECT_THROW(xnet::set_basic_auth(request, "a:b", "c"), xstd::exception);
}

TEST(HttpAuth, DigestValueOfTheRfcExample) {
    xstd::http request = xstd::http::make_request("GET", "/dir/index.html", 1, 1);
    const xnet::challenge challenge{{"realm", "testrealm@host.com"},
                                    {"qop", "auth,auth-int"},
                                    {"nonce", "dcd98b7102dd2f0e8b11d0f600bfb0c093"},
                                    {"opaque", "5ccc069c403ebaf9f0171e9517f40e41"}};
    xnet::set_digest_auth(request, challenge, "Mufasa", "Circle Of Life", "0a4f113b");
    EXPECT_EQ(request.get("Proxy-Authorization"),
              "Digest username=\"Mufasa\", realm=\"testrealm@host.com\", qop=\"auth\", "
              "algorithm=\"MD5\", uri=\"/dir/index.html\", "
              "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", nc=00000001, cnonce=\"0a4f113b\", "
              "response=\"6629fae49393a05397450978507c4ef1\", "
              "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"");

    // Without a qop: no qop, nc or cnonce, but the algorithm.
    xnet::set_digest_auth(request, {{"realm", "r"}, {"nonce", "n"}}, "u", "p", "ignored");
    const std::string value = request.get("Proxy-Authorization");
    EXPECT_EQ(value.find("qop="), std::string::npos);
    EXPECT_EQ(value.find("nc="), std::string::npos);
    EXPECT_EQ(value.find("cnonce="), std::string::npos);
    EXPECT_NE(value.find("algorithm=\"MD5\""), std::string::npos);
    EXPECT_THROW(xnet::set_digest_auth(request, {{"qop", "auth-int"}}, "u", "p", "c"),
                 xstd::exception);
}

TEST(Ntlm, HashesAndResponsesMatchThePublishedVectors) {
    const std::string nonce = unhex("0123456789abcdef");
    EXPECT_EQ(hex(xnet::lm_hash("Password")), "e52cac67419a9a224a3b108f3fa6cb6d");
    EXPECT_EQ(hex(xnet::nt_hash("Password")), "a4f49c406510bdcab6824ee7c30fd852");
    EXPECT_EQ(hex(xnet::ntlm_response(xnet::lm_hash("Password"), nonce)),
              "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13");
    EXPECT_EQ(hex(xnet::ntlm_response(xnet::nt_hash("Password"), nonce)),
              "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
    EXPECT_THROW(xnet::ntlm_response(xnet::nt_hash("Password"), "short"), xstd::exception);
}

// Message 2 with `flags` and the vectors' nonce.
std::string message_2(std::uint16_t flags) {
    std::string message("NTLMSSP\0\x02\0\0\0", 12);
    message.append(8, '\0');
    message += static_cast<char>(flags & 0xFF);
    message += static_cast<char>(flags >> 8);
    message.append(2, '\0');
    return message + unhex("0123456789abcdef");
}

TEST(Ntlm, MessagesCarryTheirNamesAndFlags) {
    const std::string first = xnet::ntlm_message_1("work", "dom");
    EXPECT_EQ(first.substr(0, 8), std::string("NTLMSSP\0", 8));
    EXPECT_EQ(hex(first.substr(8, 8)), "0100000003b20000");
    EXPECT_EQ(first.substr(32), "WORKDOM");

    for (const bool unicode : {false, true}) {
        SCOPED_TRACE(unicode ? "unicode" : "8-bit");
        const xnet::ntlm_challenge challenge = xnet::decode_message_2(message_2(unicode ? 1 : 0));
        const std::string third = xnet::ntlm_message_3(challenge, "work", "dom", "User", "Password");
        EXPECT_EQ(hex(third.substr(60, 4)), unicode ? "01820000" : "02820000");
        const std::string names = unicode ? std::string("D\0O\0M\0U\0s\0e\0r\0W\0O\0R\0K\0", 22)
                                          : std::string("DOMUserWORK");
        EXPECT_EQ(third.substr(64, names.size()), names);
        EXPECT_EQ(hex(third.substr(64 + names.size())),
                  "98def7b87f88aa5dafe2df779688a172def11c7d5ccdef13"
                  "67c43011f30298a2ad35ece64f16331c44bdbed927841f94");
    }
    EXPECT_THROW(xnet::decode_message_2("NTLMSSP"), xstd::exception);
    std::string wrong_type = message_2(0);
    wrong_type[8] = 3;
    EXPECT_THROW(xnet::decode_message_2(wrong_type), xstd::exception);
}

}  // namespace
