#pragma once
// Counts the relay's open connections, in all and per source address, so
// that no source can take every descriptor or all of the relay's memory.
// A connection is admitted only below both limits; its admission is given
// back when the returned ticket goes. Thread-safe.

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace relay {

class connection_quota : public std::enable_shared_from_this<connection_quota> {
public:
    // Holds one admission until it is destroyed.
    class ticket {
    public:
        ticket(std::shared_ptr<connection_quota> quota, std::string address);
        ~ticket();
        ticket(const ticket&) = delete;
        ticket& operator=(const ticket&) = delete;

    private:
        const std::shared_ptr<connection_quota> quota_;
        const std::string address_;
    };

    enum class refusal { none, total, per_address };

    connection_quota(std::size_t max_total, std::size_t max_per_address)
        : max_total_(max_total), max_per_address_(max_per_address) {}

    // An admission for a connection from `address`, or why there is none.
    std::unique_ptr<ticket> admit(const std::string& address, refusal& why);

    std::size_t max_total() const { return max_total_; }
    std::size_t open() const;

private:
    void give_back(const std::string& address);

    const std::size_t max_total_;
    const std::size_t max_per_address_;
    mutable std::mutex lock_;
    std::size_t open_ = 0;
    std::map<std::string, std::size_t> per_address_;
};

}  // namespace relay
