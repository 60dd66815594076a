// SSL context set-up with the run's test files, and the texts of the SSL
// errors.
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include <functional>
#include <string>

#include "tests/transports/ssl_test_files.h"
#include "transports/ssl_ctx.h"
#include "transports/ssl_error.h"

namespace {

using ssl_test::files;

TEST(ssl_ctx, loads_certificate_key_trusted_ca_and_dh_parameters) {
    // `true` makes a server context. It verifies no peer, as the next lines check.
    mirn::ssl_ctx server(true);
    EXPECT_NO_THROW(server.set_cert(files().server_cert, files().server_key, files().password));
    EXPECT_NO_THROW(server.set_dh(files().dh));
    EXPECT_TRUE(server.server());
    EXPECT_EQ(SSL_CTX_get_verify_mode(server.native()), SSL_VERIFY_NONE);

    // A client context asks for the peer's certificate, fails without one and verifies it only
    // once per connection.
    mirn::ssl_ctx client(false);
    EXPECT_NO_THROW(client.set_trusted_ca(files().ca));
    EXPECT_NO_THROW(client.set_dh(files().dh));
    EXPECT_EQ(SSL_CTX_get_verify_mode(client.native()),
              SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT | SSL_VERIFY_CLIENT_ONCE);
}

// Each case applies `step` to a fresh server context and expects `code`, with `in_description`
// somewhere in the full error text.
struct setup_failure {
    const char* name;
    std::function<void(mirn::ssl_ctx&)> step;
    int code;
    const char* in_description;  // the file name or the failed call
};

class ssl_ctx_failure : public ::testing::TestWithParam<setup_failure> {};

TEST_P(ssl_ctx_failure, raises_the_code_of_the_failed_step) {
    mirn::ssl_ctx context(true);
    try {
        GetParam().step(context);
        FAIL() << "no error";
    } catch (const mirn::exception& e) {
        EXPECT_EQ(e.code(), GetParam().code) << e.full_text();
        EXPECT_NE(e.full_text().find(GetParam().in_description), std::string::npos)
            << e.full_text();
    }
}

// The folder does not exist, so every attempt to open this path fails.
const std::string missing = "/nonexistent/qor-ssl-test.pem";

INSTANTIATE_TEST_SUITE_P(
    steps, ssl_ctx_failure,
    ::testing::Values(
        setup_failure{"missing_certificate",
                      [](mirn::ssl_ctx& c) { c.set_cert(missing, files().server_key, files().password); },
                      22005, "qor-ssl-test.pem"},
        setup_failure{"certificate_file_is_no_pem",
                      [](mirn::ssl_ctx& c) { c.set_cert(files().not_pem, files().server_key, files().password); },
                      22005, "not_pem.txt"},
        setup_failure{"missing_key",
                      [](mirn::ssl_ctx& c) { c.set_cert(files().server_cert, missing, files().password); },
                      22006, "qor-ssl-test.pem"},
        setup_failure{"wrong_key_password",
                      [](mirn::ssl_ctx& c) { c.set_cert(files().server_cert, files().server_key, "wrong"); },
                      22006, "server.key"},
        setup_failure{"key_of_another_certificate",
                      [](mirn::ssl_ctx& c) { c.set_cert(files().server_cert, files().foreign_key, ""); },
                      22007, "X509_check_private_key"},
        setup_failure{"missing_trusted_ca",
                      [](mirn::ssl_ctx& c) { c.set_trusted_ca(missing); },
                      22018, "SSL_CTX_load_verify_locations"},
        setup_failure{"missing_dh_file",
                      [](mirn::ssl_ctx& c) { c.set_dh(missing); },
                      22018, "BIO_new_file"},
        setup_failure{"dh_file_is_no_pem",
                      [](mirn::ssl_ctx& c) { c.set_dh(files().not_pem); },
                      22018, "PEM_read_bio_Parameters"},
        setup_failure{"dh_file_holds_a_certificate",
                      [](mirn::ssl_ctx& c) { c.set_dh(files().ca); },
                      22018, "PEM_read_bio_Parameters"}),
    [](const auto& info) { return std::string(info.param.name); });

// The outer error wraps the library's own failure as a 22018 inner error that names the OpenSSL
// call.
TEST(ssl_ctx, a_failed_file_step_carries_the_library_reason_inside) {
    mirn::ssl_ctx context(true);
    try {
        context.set_cert(missing, files().server_key, files().password);
        FAIL() << "no error";
    } catch (const mirn::exception& e) {
        ASSERT_NE(e.inner(), nullptr);
        EXPECT_EQ(e.inner()->code(), 22018);
        EXPECT_NE(e.inner()->description().find("SSL_CTX_use_certificate_file"), std::string::npos);
    }
}

// A failed `set_cert`, here with a wrong password, must not keep a later correct call from
// succeeding on the same context.
TEST(ssl_ctx, a_failed_step_leaves_the_context_usable) {
    mirn::ssl_ctx context(true);
    EXPECT_THROW(context.set_cert(files().server_cert, files().server_key, "wrong"), mirn::exception);
    EXPECT_NO_THROW(context.set_cert(files().server_cert, files().server_key, files().password));
}

struct error_name {
    int ssl_error;
    const char* text;
};

class ssl_error_text : public ::testing::TestWithParam<error_name> {};

TEST_P(ssl_error_text, names_the_get_error_code) {
    // Builds a 22025 error from an SSL_get_error code. The description holds the number and its
    // name, and a code outside the known set reads "unknown error".
    const mirn::exception e = mirn::ExceptionFromSSL2("mirn::ssl::read", "SSL_read", GetParam().ssl_error);
    EXPECT_EQ(e.code(), 22025);
    EXPECT_EQ(e.where(), "mirn::ssl::read");
    EXPECT_EQ(e.description(),
              std::string("SSL connection function SSL_read failed with error ") + GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    codes, ssl_error_text,
    ::testing::Values(error_name{SSL_ERROR_NONE, "0 (SSL_ERROR_NONE)"},
                      error_name{SSL_ERROR_WANT_READ, "2 (SSL_ERROR_WANT_READ)"},
                      error_name{SSL_ERROR_WANT_WRITE, "3 (SSL_ERROR_WANT_WRITE)"},
                      error_name{SSL_ERROR_WANT_X509_LOOKUP, "4 (SSL_ERROR_WANT_X509_LOOKUP)"},
                      error_name{SSL_ERROR_ZERO_RETURN, "6 (SSL_ERROR_ZERO_RETURN)"},
                      error_name{SSL_ERROR_WANT_CONNECT, "7 (SSL_ERROR_WANT_CONNECT)"},
                      error_name{99, "99 (unknown error)"}));

TEST(ssl_error, ssl_errors_carry_the_reason_and_take_it_from_the_queue) {
    mirn::ssl_ctx context(false);
    // Loading a missing file fails and leaves a reason on OpenSSL's error queue for the next call
    // to pick up.
    ASSERT_EQ(SSL_CTX_load_verify_locations(context.native(), missing.c_str(), nullptr), 0);
    const mirn::exception e = mirn::ExceptionFromSSL2("mirn::ssl::connect", "SSL_connect", SSL_ERROR_SSL);
    EXPECT_NE(e.description().find("1 (SSL_ERROR_SSL: '"), std::string::npos) << e.description();
    // Building the SSL_ERROR_SSL error drained the queue.
    EXPECT_EQ(ERR_peek_error(), 0u);
    // With the queue now empty, the reason reads 'no error queued'. This check depends on the
    // drain above.
    const mirn::exception empty = mirn::ExceptionFromSSL("mirn::ssl_ctx::set_dh", "BIO_new_file");
    EXPECT_EQ(empty.code(), 22018);
    EXPECT_EQ(empty.description(), "SSL function BIO_new_file failed with reason 'no error queued'");
}

}  // namespace
