#pragma once
// The thread that runs one connection attempt of the session.

#include "core/thread.h"

namespace qor {

class session_controller;

class connection_thread : public mirn::thread {
public:
    explicit connection_thread(session_controller& session);
    ~connection_thread() override;

protected:
    void run() override;

private:
    session_controller& session_;
};

}  // namespace qor
