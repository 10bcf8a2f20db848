#include "json.hpp"

#include <string>

namespace deskview {
namespace {

// Builds the value as nlohmann's own parser does, and stops the parse as soon as an array or
// object would open one level past the bound, so the check costs no pass of its own and no
// value deeper than the bound is ever built.
class BoundedDomBuilder {
  public:
    BoundedDomBuilder(Json& root, std::size_t max_depth)
        : dom_(root, false), max_depth_(max_depth) {}

    bool null() { return dom_.null(); }
    bool boolean(bool value) { return dom_.boolean(value); }
    bool number_integer(Json::number_integer_t value) { return dom_.number_integer(value); }
    bool number_unsigned(Json::number_unsigned_t value) { return dom_.number_unsigned(value); }
    bool number_float(Json::number_float_t value, const Json::string_t& text) {
        return dom_.number_float(value, text);
    }
    bool string(Json::string_t& value) { return dom_.string(value); }
    bool binary(Json::binary_t& value) { return dom_.binary(value); }
    bool key(Json::string_t& value) { return dom_.key(value); }

    bool start_object(std::size_t size) { return enter() && dom_.start_object(size); }
    bool end_object() {
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t size) { return enter() && dom_.start_array(size); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }

    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& error) {
        return dom_.parse_error(position, token, error);
    }

    bool too_deep() const { return too_deep_; }

  private:
    bool enter() {
        if (++depth_ <= max_depth_) return true;
        too_deep_ = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<Json> dom_;
    std::size_t max_depth_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

}  // namespace

Result<Json> parse_json(std::string_view text, std::size_t max_depth) {
    Json parsed;
    BoundedDomBuilder builder(parsed, max_depth);
    const bool complete = Json::sax_parse(text.begin(), text.end(), &builder);
    if (builder.too_deep()) {
        return make_error("nested deeper than " + std::to_string(max_depth) + " levels");
    }
    if (!complete) return make_error("not valid JSON");
    return parsed;
}

}  // namespace deskview
