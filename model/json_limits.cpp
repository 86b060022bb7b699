/*
 * Parses JSON into a tree while counting open containers, and throws once the nesting passes
 * kMaxJsonNesting. The depth is checked before an opening event reaches the library's own builder,
 * so no level beyond the limit is built.
 */
#include "model/json_limits.h"

namespace nam
{
namespace
{
// The library's own tree builder with a count of open containers in front of it.
class BoundedTreeBuilder : public nlohmann::detail::json_sax_dom_parser<nlohmann::json>
{
public:
    using Base = nlohmann::detail::json_sax_dom_parser<nlohmann::json>;

    // The true makes the base throw on a syntax error, so the result of sax_parse needs no check.
    explicit BoundedTreeBuilder(nlohmann::json& root) : Base(root, true) {}

    bool start_object(std::size_t elements)
    {
        enter();
        return Base::start_object(elements);
    }
    bool start_array(std::size_t elements)
    {
        enter();
        return Base::start_array(elements);
    }
    bool end_object()
    {
        --depth;
        return Base::end_object();
    }
    bool end_array()
    {
        --depth;
        return Base::end_array();
    }

private:
    void enter()
    {
        // [[1]] reaches depth 2; exactly kMaxJsonNesting levels pass and one more throws.
        if (++depth > kMaxJsonNesting)
            throw JsonTooDeepError();
    }

    int depth = 0;
};

template <typename Input> nlohmann::json parse_with_bound(Input&& input, bool whole_input)
{
    nlohmann::json root;
    BoundedTreeBuilder builder(root);
    // The builder must be passed by its own type: its methods hide the base's rather than override
    // them, so a Base pointer would skip the counting.
    nlohmann::json::sax_parse(std::forward<Input>(input), &builder, nlohmann::json::input_format_t::json, whole_input);
    return root;
}
} // namespace

JsonTooDeepError::JsonTooDeepError()
    : std::runtime_error("JSON nesting is deeper than " + std::to_string(kMaxJsonNesting) + " levels")
{
}

nlohmann::json parse_json_bounded(std::istream& stream, bool whole_input)
{
    return parse_with_bound(stream, whole_input);
}

nlohmann::json parse_json_bounded(const std::string& text) { return parse_with_bound(text, true); }
} // namespace nam
