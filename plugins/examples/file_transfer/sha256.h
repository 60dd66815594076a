#pragma once
// SHA-256 over bytes given in pieces (the system's libcrypto).

#include <cstddef>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace file_transfer {

class sha256 {
public:
    sha256();
    ~sha256();
    sha256(sha256&&) noexcept;
    sha256& operator=(sha256&&) noexcept;

    void update(const char* data, std::size_t size);
    // The hash of everything given, 64 lowercase hex digits; the object
    // starts over afterwards.
    std::string finish_hex();

private:
    struct context_free {
        void operator()(evp_md_ctx_st* context) const;
    };
    std::unique_ptr<evp_md_ctx_st, context_free> context_;
};

}  // namespace file_transfer
