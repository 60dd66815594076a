/*
 * Wraps the form encoding for URL text and splits query strings. split_query walks the text piece
 * by piece at each "&" and decodes each key and value separately; query_map folds those pairs into
 * a map.
 */
#include "app/url_encoding.h"

#include "rpt/form_encoding.h"

namespace qor {

// The same encoding as form fields in HTTP heads.
std::string url_encode(std::string_view bytes) { return mirn::form_encode(bytes); }

std::string url_decode(std::string_view text) { return mirn::form_decode(text); }

query_pairs split_query(std::string_view query) {
    query_pairs pairs;
    while (!query.empty()) {
        // When no "&" is left, end is npos and substr takes the rest; for example, "a=1&b" gives
        // "a=1" and then "b" with an empty value.
        const std::size_t end = query.find('&');
        const std::string_view piece = query.substr(0, end);
        if (!piece.empty()) {
            const std::size_t equals = piece.find('=');
            pairs.emplace_back(url_decode(piece.substr(0, equals)),
                               equals == std::string_view::npos
                                   ? std::string()
                                   : url_decode(piece.substr(equals + 1)));
        }
        if (end == std::string_view::npos) break;
        query.remove_prefix(end + 1);
    }
    return pairs;
}

std::map<std::string, std::string> query_map(std::string_view query) {
    std::map<std::string, std::string> map;
    for (auto& [key, value] : split_query(query)) map[std::move(key)] = std::move(value);
    return map;
}

}  // namespace qor
