#include "relay/redis_directory.h"

#include <utility>

#include "core/log.h"
#include "relay/memory_directory.h"
#include "relay/secure_random.h"
#include "relay/session_record_fields.h"

namespace relay {
namespace {

const std::string session_prefix = "qor:session:";
const std::string number_prefix = "qor:number:";
const std::string relay_prefix = "qor:relay:";
const std::string failed_prefix = "qor:failed:";
const std::string failed_all_key = "qor:failed-all";

// Writes a session's record and keeps its keys alive: KEYS session key,
// number key; ARGV time to live, id, then the record's fields. The number
// is taken again only when nobody else has taken it meanwhile.
constexpr const char* publish_script = R"(
redis.call('HSET', KEYS[1], unpack(ARGV, 3))
redis.call('PEXPIRE', KEYS[1], ARGV[1])
local owner = redis.call('GET', KEYS[2])
if owner == false then
  redis.call('SET', KEYS[2], ARGV[2], 'PX', ARGV[1])
elseif owner == ARGV[2] then
  redis.call('PEXPIRE', KEYS[2], ARGV[1])
end
return 1)";

// Finds a session in one round trip: KEYS the number key, or none when
// ARGV[1] names the id; ARGV[2] and ARGV[3], when given, the failure
// counters of a join's address and of all addresses, read first. Returns
// the counts (an empty list without counters), then for a known number the
// id, the record's fields (none for an unknown id) and whether the relay
// holding the desk's stream is alive.
constexpr const char* lookup_script = R"(
local counts = {}
if ARGV[2] then counts = redis.call('MGET', ARGV[2], ARGV[3]) end
local id = ARGV[1]
if #KEYS == 1 then
  id = redis.call('GET', KEYS[1])
  if not id then return {counts} end
end
local fields = redis.call('HGETALL', 'qor:session:' .. id)
local alive = 0
for i = 1, #fields, 2 do
  if fields[i] == 'holder' and fields[i + 1] ~= '' then
    alive = redis.call('EXISTS', 'qor:relay:' .. fields[i + 1])
  end
end
return {counts, id, fields, alive})";

// Frees a session number, when it is still this session's: KEYS number
// key; ARGV id.
constexpr const char* release_script = R"(
if redis.call('GET', KEYS[1]) == ARGV[1] then return redis.call('DEL', KEYS[1]) end
return 0)";

// Counts a failed join for an address and for all addresses, each count
// living for the window from its first failure: KEYS the two counters;
// ARGV the window. Returns both counts.
constexpr const char* failed_script = R"(
local counts = {}
for i, key in ipairs(KEYS) do
  counts[i] = redis.call('INCR', key)
  if counts[i] == 1 then redis.call('PEXPIRE', key, ARGV[1]) end
end
return counts)";

void log_line(const std::string& text) { mirn::log({"relay"}, text); }

std::uint16_t random_second() { return static_cast<std::uint16_t>(1 + random_below(65535)); }

long long count_in(const redis_value& value) { return value.number().value_or(0); }

}  // namespace

redis_directory::redis_directory(asio::io_context& io, session_registry& sessions,
                                 const relay_config& config)
    : sessions_(sessions),
      config_(config),
      // A session nobody holds lives as long as the grace period lets its
      // sides rejoin, and a little longer for a relay that restarts.
      record_ttl_ms_(config.grace_period_s * 1000LL + 10'000),
      link_(std::make_shared<redis_link>(io, config.redis_host, config.redis_port,
                                         config.redis_password, &log_line)) {
    link_->start([this] { say_alive(); });
}

void redis_directory::say_alive() {
    link_->command({"SET", relay_prefix + config_.public_address, "1", "PX",
                    std::to_string(relay_alive_ms)},
                   nullptr);
}

redis_directory::~redis_directory() { link_->stop(); }

void redis_directory::hold_here(const std::string& id) {
    std::lock_guard guard(held_lock_);
    held_here_.insert(id);
}

void redis_directory::let_go(const std::string& id) {
    std::lock_guard guard(held_lock_);
    held_here_.erase(id);
}

void redis_directory::publish(const session& s) {
    const session_record record = sessions_.record_of(s, config_.public_address);
    std::vector<std::string> command{"EVAL",
                                     publish_script,
                                     "2",
                                     session_prefix + record.id,
                                     number_prefix + std::to_string(record.number),
                                     std::to_string(record_ttl_ms_),
                                     record.id};
    for (auto& field : fields_of(record)) command.push_back(std::move(field));
    link_->command(std::move(command), [id = record.id](std::optional<redis_value> reply) {
        if (reply && reply->type == redis_value::kind::error) {
            log_line("redis: the record of session " + id + " could not be written: " + reply->text);
        }
    });
}

void redis_directory::create(std::int64_t now_ms, session_owner owner, created_handler done) {
    if (!link_->up()) return done({nullptr, create_refusal::directory_unavailable});
    if (const auto refusal = sessions_.quota_refusal(owner); refusal != create_refusal::none) {
        return done({nullptr, refusal});
    }
    claim_number(now_ms, std::move(owner), number_draws, std::move(done));
}

void redis_directory::claim_number(std::int64_t now_ms, session_owner owner, int draws_left,
                                   created_handler done) {
    const int number = sessions_.free_number();
    if (number < 0 || draws_left == 0) return done({nullptr, create_refusal::no_free_number});
    const std::uint16_t second = random_second();
    const std::string id = std::to_string(number) + ":" + std::to_string(second);
    const std::string number_key = number_prefix + std::to_string(number);
    link_->command(
        {"SET", number_key, id, "NX", "PX", std::to_string(record_ttl_ms_)},
        [this, now_ms, owner = std::move(owner), draws_left, done = std::move(done), number,
         second, id, number_key](std::optional<redis_value> reply) mutable {
            if (!reply || reply->type == redis_value::kind::error) {
                return done({nullptr, create_refusal::directory_unavailable});
            }
            // Another relay's session has the number: draw again.
            if (reply->is_nil()) {
                return claim_number(now_ms, std::move(owner), draws_left - 1, std::move(done));
            }
            auto result = sessions_.create_numbered(now_ms, std::move(owner),
                                                    static_cast<std::uint16_t>(number), second);
            if (!result.created) {
                link_->command({"EVAL", release_script, "1", number_key, id}, nullptr);
                return done(std::move(result));
            }
            hold_here(id);
            publish(*result.created);
            done(std::move(result));
        });
}

lookup_result redis_directory::local_fallback(const std::string& id) const {
    if (auto known = sessions_.find_by_id(id)) return lookup_result{std::move(known)};
    return lookup_result{nullptr, true};
}

std::vector<std::string> redis_directory::lookup_command(int number, const std::string& id,
                                                         const std::string& address) {
    std::vector<std::string> command{"EVAL", lookup_script};
    if (number >= 0) {
        command.insert(command.end(), {"1", number_prefix + std::to_string(number), ""});
    } else {
        command.insert(command.end(), {"0", id});
    }
    if (!address.empty()) command.insert(command.end(), {failed_prefix + address, failed_all_key});
    return command;
}

void redis_directory::find_by_number(int number, lookup_handler done) {
    look_up(lookup_command(number, ""),
            [this, number] {
                const auto known = sessions_.find_by_number(number);
                return known ? lookup_result{known} : lookup_result{nullptr, true};
            },
            std::move(done));
}

void redis_directory::find_by_id(const std::string& id, lookup_handler done) {
    look_up(lookup_command(-1, id), [this, id] { return local_fallback(id); }, std::move(done));
}

void redis_directory::find_for_join(const std::string& address, int number, const std::string& id,
                                    std::int64_t, join_lookup_handler done) {
    auto block = std::make_shared<join_block>(join_block::none);
    look_up(
        lookup_command(number, id, address),
        // Without Redis a join is refused as the separate check refuses it.
        [block] {
            *block = join_block::unavailable;
            return lookup_result{nullptr, true};
        },
        [block, done](lookup_result lookup) { done(*block, std::move(lookup)); },
        [this, block, by_number = number >= 0](const redis_value& counts) {
            if (counts.elements.size() == 2) {
                *block = block_of(counts.elements[0], counts.elements[1], by_number);
            }
            return *block != join_block::none;
        });
}

void redis_directory::look_up(std::vector<std::string> command,
                              std::function<lookup_result()> fallback, lookup_handler done,
                              counts_handler refused) {
    link_->command(std::move(command), [this, fallback = std::move(fallback),
                                        done = std::move(done), refused = std::move(refused)](
                                           std::optional<redis_value> reply) {
        if (!reply || reply->type != redis_value::kind::array || reply->elements.empty()) {
            return done(fallback());
        }
        const auto& found = reply->elements;
        if (refused && refused(found[0])) return done(lookup_result{});
        if (found.size() != 4 || found[2].type != redis_value::kind::array) {
            return done(lookup_result{});  // no session has the number
        }
        found_record(found[1].text, found[2], count_in(found[3]) > 0, done);
    });
}

void redis_directory::found_record(const std::string& id, const redis_value& fields,
                                   bool holder_alive, const lookup_handler& done) {
    if (fields.elements.empty()) {
        // Redis lost the record (it restarted, say) of a session held here:
        // it is written again, and the session goes on.
        bool held = false;
        {
            std::lock_guard guard(held_lock_);
            held = held_here_.count(id) != 0;
        }
        const auto known = held ? sessions_.find_by_id(id) : nullptr;
        if (known) publish(*known);
        return done(lookup_result{known});
    }
    record_fields pairs;
    for (std::size_t i = 0; i + 1 < fields.elements.size(); i += 2) {
        pairs.emplace_back(fields.elements[i].text, fields.elements[i + 1].text);
    }
    std::string why;
    const auto record = record_from(id, pairs, why);
    if (!record) {
        log_line("redis: the record of session " + id + " is unusable: " + why);
        return done(lookup_result{});
    }
    // Streams go to the holder only while it is alive; otherwise the desk
    // that comes back here takes the session over.
    const bool elsewhere = holder_alive && record->holder != config_.public_address;
    done(lookup_result{sessions_.adopt(*record, elsewhere ? record->holder : "")});
}

void redis_directory::forget(const std::string& id) {
    link_->command({"DEL", session_prefix + id}, nullptr);
    link_->command({"EVAL", release_script, "1", number_prefix + id.substr(0, id.find(':')), id},
                   nullptr);
}

void redis_directory::retire(const std::shared_ptr<session>& s) {
    sessions_.retire(s);
    let_go(s->id);
    forget(s->id);
}

void redis_directory::desk_attached(const std::shared_ptr<session>& s) {
    const bool was_elsewhere = !sessions_.holder_elsewhere(*s).empty();
    sessions_.set_holder_elsewhere(*s, "");
    bool newly_held = false;
    {
        std::lock_guard guard(held_lock_);
        newly_held = held_here_.insert(s->id).second;
    }
    // The record names this relay already when it created the session here.
    if (newly_held || was_elsewhere) publish(*s);
}

void redis_directory::join_blocked(const std::string& address, bool by_number, std::int64_t,
                                   block_handler done) {
    link_->command({"MGET", failed_prefix + address, failed_all_key},
                   [this, by_number, done = std::move(done)](std::optional<redis_value> reply) {
                       if (!reply || reply->type != redis_value::kind::array ||
                           reply->elements.size() != 2) {
                           return done(join_block::unavailable);
                       }
                       done(block_of(reply->elements[0], reply->elements[1], by_number));
                   });
}

join_block redis_directory::block_of(const redis_value& address_count, const redis_value& all_count,
                                     bool by_number) const {
    if (count_in(address_count) >= config_.max_failed_joins) return join_block::address;
    if (by_number && count_in(all_count) >= config_.max_failed_joins_total) {
        return join_block::all_addresses;
    }
    return join_block::none;
}

void redis_directory::failed_join(const std::string& address, std::int64_t,
                                  failure_handler done) {
    link_->command(
        {"EVAL", failed_script, "2", failed_prefix + address, failed_all_key,
         std::to_string(failed_join_window_ms)},
        [this, done = std::move(done)](std::optional<redis_value> reply) {
            std::string begun;
            if (reply && reply->type == redis_value::kind::array && reply->elements.size() == 2) {
                if (count_in(reply->elements[0]) == config_.max_failed_joins) {
                    begun += address_block_text;
                }
                if (count_in(reply->elements[1]) == config_.max_failed_joins_total) {
                    begun += all_addresses_block_text;
                }
            } else {
                begun = "; the failure could not be counted: the session directory cannot be "
                        "reached";
            }
            if (done) done(std::move(begun));
        });
}

std::vector<std::string> redis_directory::sweep(std::int64_t now_ms) {
    std::vector<std::string> expired = sweep_sessions(sessions_, config_, now_ms);
    std::set<std::string> held;
    {
        std::lock_guard guard(held_lock_);
        for (const auto& id : expired) {
            // An expired session held here ends for every relay.
            if (held_here_.erase(id)) forget(id);
        }
        held = held_here_;
    }
    say_alive();
    std::size_t written = 0;
    for (const auto& id : held) {
        if (const auto s = sessions_.find_by_id(id)) {
            publish(*s);
            ++written;
        } else {
            let_go(id);
        }
    }
    // After a new connection Redis may have lost everything (it restarted).
    const unsigned connection = link_->connections();
    if (link_->up() && connection != published_connection_) {
        if (connection > 1) {
            log_line("redis: connected again; the records of " + std::to_string(written) +
                     " sessions held here are written again");
        }
        published_connection_ = connection;
    }
    return expired;
}

}  // namespace relay
