#include "app/socket_limits.h"

#include "rpt/socket_settings.h"

namespace qor {

void apply_max_packet_size(int bytes) {
    namespace settings = mirn::socket_settings;
    settings::set_max_write_size(bytes);
    settings::set_send_buffer_size(bytes * 3 / 2);
    settings::set_no_delay(true);
    settings::apply_to_all(settings::apply_send_buffer_size);
    settings::apply_to_all(settings::apply_no_delay);
}

}  // namespace qor
