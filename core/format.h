#pragma once
// mirn::format: a template with positional placeholders "%1%", "%2%", fed
// arguments one at a time with "%":  (format("[%1%] %2%") % 1234 % name).str()

#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace mirn {

class format {
public:
    explicit format(std::string_view tmpl);

    template <class T>
    format& operator%(const T& value) {
        if constexpr (std::is_same_v<T, char> || std::is_same_v<T, signed char> ||
                      std::is_same_v<T, unsigned char>) {
            return feed(std::to_string(static_cast<int>(value)));
        } else if constexpr (std::is_same_v<T, bool>) {
            return feed(value ? "1" : "0");
        } else {
            std::ostringstream text;
            text << value;
            return feed(text.str());
        }
    }

    // Writes `text` into every slot of the next argument number.
    format& feed(std::string text);
    std::string str() const;
    operator std::string() const { return str(); }

private:
    std::vector<std::string> pieces_;
    std::multimap<unsigned long, std::size_t> slots_;  // placeholder number -> piece index
    unsigned long next_argument_ = 1;
};

}  // namespace mirn
