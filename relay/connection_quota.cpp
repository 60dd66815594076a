/*
 * Admits connections under both a total and a per-address limit, and hands back a ticket whose
 * destructor returns the admission. Each ticket holds a shared_ptr to the quota, so the quota
 * outlives its tickets.
 */
#include "relay/connection_quota.h"

namespace relay {

connection_quota::ticket::ticket(std::shared_ptr<connection_quota> quota, std::string address)
    : quota_(std::move(quota)), address_(std::move(address)) {}

connection_quota::ticket::~ticket() { quota_->give_back(address_); }

std::unique_ptr<connection_quota::ticket> connection_quota::admit(const std::string& address,
                                                                  refusal& why) {
    {
        std::lock_guard guard(lock_);
        if (open_ >= max_total_) {
            why = refusal::total;
            return nullptr;
        }
        // operator[] adds a zero count for an unseen address. give_back erases an entry when its
        // count drops back to zero, so the map does not keep addresses whose connections all
        // closed.
        std::size_t& from_address = per_address_[address];
        if (from_address >= max_per_address_) {
            why = refusal::per_address;
            return nullptr;
        }
        ++from_address;
        ++open_;
    }
    why = refusal::none;
    return std::make_unique<ticket>(shared_from_this(), address);
}

std::size_t connection_quota::open() const {
    std::lock_guard guard(lock_);
    return open_;
}

void connection_quota::give_back(const std::string& address) {
    std::lock_guard guard(lock_);
    --open_;
    const auto found = per_address_.find(address);
    if (found != per_address_.end() && --found->second == 0) per_address_.erase(found);
}

}  // namespace relay
