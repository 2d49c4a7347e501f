// The schema's tables and the shape items' kind step, over the sinks of sinks.hpp, driven by
// nlohmann's SAX parser (strict RFC 8259: no comments, no trailing commas, nothing after the
// root value).
#include <varkel_plugin_animation/lottie/reader.hpp>

#include <algorithm>
#include <iterator>
#include <utility>

#include <fmt/format.h>

#include "lottie/schema_names.hpp"
#include "lottie/sinks.hpp"

namespace varkel_plugin_animation::lottie {

using sinks::Event;
using sinks::EventKind;
using sinks::Failure;
using sinks::Field;
using sinks::read;
using sinks::required;
using sinks::Sink;
using sinks::Step;

namespace {

// The position an integer "ty" selects, and what every other tag selects.
constexpr std::size_t kUnknownShape = 14;
// The position here is also the variant index in LottieShape::item: TagSink writes it and
// ShapeSink uses it to choose alternative_sink<I>. The order must match the variant's
// alternatives, and kUnknownShape must equal the number of tags.
constexpr std::array<std::string_view, kUnknownShape> kShapeTags = {"gr", "sh", "rc", "el", "sr", "fl", "st",
                                                                    "gf", "gs", "tr", "tm", "rp", "mm", "rd"};

// A layer's "shapes" take string tags only; a group's "it" also takes the position as an integer.
enum class TagRule : std::uint8_t { String, StringOrPosition };

// Reads the single value of "ty" into a table position. A name outside the table is accepted as
// unknown, while a value of the wrong type fails the read.
class TagSink final : public Sink {
 public:
  TagSink(std::size_t* out, TagRule rule) : out_(out), rule_(rule) {}
  Step take(const Event& event, const sinks::Context&) override {
    if (event.kind == EventKind::String) {
      // find returns the end for an unlisted name, so the difference is then 14, which is
      // kUnknownShape.
      const auto* tag = std::ranges::find(kShapeTags, event.text);
      *out_ = static_cast<std::size_t>(tag - kShapeTags.begin());
      return Step::done();
    }
    // Position 5 selects "fl"; 14, 20 or anything larger ends as kUnknownShape. Negative numbers
    // and 2.0 come as other event kinds and fail below.
    if (rule_ == TagRule::StringOrPosition && event.kind == EventKind::Unsigned) {
      *out_ = static_cast<std::size_t>(std::min<std::uint64_t>(event.unsigned_integer, kUnknownShape));
      return Step::done();
    }
    return Step::fail(sinks::wrong_type(
        event, rule_ == TagRule::String ? "a shape type string" : "a shape type string or non-negative integer"));
  }

 private:
  // Points into the ShapeSink that pushed this sink, so that one must outlive it.
  std::size_t* out_;
  TagRule rule_;
};

template <std::size_t I>
std::unique_ptr<Sink> alternative_sink(LottieShape& shape) {
  return sinks::make_sink(&shape.item.template emplace<I>());
}

// Builds the table of function pointers that turns a run-time tag into the compile-time index
// emplace needs: entry 5 is alternative_sink<5>.
template <std::size_t... I>
constexpr auto alternative_sinks(std::index_sequence<I...>) {
  return std::array<std::unique_ptr<Sink> (*)(LottieShape&), sizeof...(I)>{&alternative_sink<I>...};
}

// A shape item: keys held as events until the object closes, since "ty" may come last; then
// read as the record "ty" names, or dropped for an unknown kind.
class ShapeSink final : public Sink {
 public:
  ShapeSink(LottieShape* out, TagRule rule) : out_(out), rule_(rule) {}
  // First comes the opening brace, then the keys, whose values go to a pushed sink, then the
  // closing brace. So past the key branch the event is the end of the object.
  Step take(const Event& event, const sinks::Context& context) override {
    if (!open_) {
      if (event.kind != EventKind::StartObject) return Step::fail(sinks::wrong_type(event, "a shape object"));
      open_ = true;
      // The braces are held too, so that the replay is a complete object for the record's sink.
      held_.push_back(event);
      return Step::more();
    }
    if (event.kind == EventKind::Key) {
      // "ty" goes to tag_ and not to held_, so the replayed record does not contain it.
      if (event.text == "ty") {
        if (tag_) return Step::fail({ReadError::Kind::DuplicateField, "duplicate field `ty`"});
        // emplace engages tag_ before the value is read, and the test above relies on that to
        // catch a second "ty".
        return Step::push(std::make_unique<TagSink>(&tag_.emplace(), rule_));
      }
      held_.push_back(event);
      // The recorder appends the value right after its key, nested objects and arrays included,
      // which keeps held_ in document order.
      return Step::push(std::make_unique<sinks::EventRecorder>(&held_));
    }
    if (!tag_) return Step::fail({ReadError::Kind::MissingField, "missing field `ty`"});
    // The held events of an unknown kind are discarded, so its fields are not checked against a
    // table.
    if (*tag_ == kUnknownShape) {
      out_->item.emplace<Unknown>();
      return Step::done();
    }
    held_.push_back(event);
    static constexpr auto kSinks = alternative_sinks(std::make_index_sequence<kUnknownShape>());
    // The fields are matched to the record only now, so a fault found here is reported at the
    // shape's closing brace and not at the field.
    if (auto failure = sinks::replay(kSinks[*tag_](*out_), held_, context.depth)) {
      return Step::fail(std::move(*failure));
    }
    return Step::done();
  }

 private:
  LottieShape* out_;
  TagRule rule_;
  bool open_ = false;
  std::optional<std::size_t> tag_;
  std::vector<Event> held_;
};

// Built by hand because the elements need a ShapeSink with a tag rule, which make_sink has no way
// to pass.
std::unique_ptr<Sink> layer_shapes(LottieLayer& layer) {
  return std::make_unique<sinks::ListSink<LottieShape>>(&layer.shapes, [](LottieShape& shape) -> std::unique_ptr<Sink> {
    return std::make_unique<ShapeSink>(&shape, TagRule::String);
  });
}

// A nested group comes back here through the "it" field of its own table, so groups can hold
// groups.
std::unique_ptr<Sink> group_items(schema::ShapeGroup& group) {
  return std::make_unique<sinks::ListSink<LottieShape>>(&group.it, [](LottieShape& shape) -> std::unique_ptr<Sink> {
    return std::make_unique<ShapeSink>(&shape, TagRule::StringOrPosition);
  });
}

// The records, each key with its presence, in declared order (which decides the first missing
// key reported).
template <class R>
struct Table;

template <>
struct Table<AnimatedProperty> {
  // "k" is kept as raw JSON, since its form depends on "a"; the parse functions choose between
  // constant and keyframes later.
  static constexpr Field<AnimatedProperty> kFields[] = {
      read<&AnimatedProperty::a>("a"), required<&AnimatedProperty::k>("k"), read<&AnimatedProperty::x>("x"),
      read<&AnimatedProperty::ix>("ix")};
};

template <>
struct Table<LottieTransform> {
  // Nothing is required: transform_from fills in a missing part, such as 100, 100 for scale.
  static constexpr Field<LottieTransform> kFields[] = {
      read<&LottieTransform::a>("a"),   read<&LottieTransform::p>("p"),   read<&LottieTransform::s>("s"),
      read<&LottieTransform::r>("r"),   read<&LottieTransform::o>("o"),   read<&LottieTransform::sk>("sk"),
      read<&LottieTransform::sa>("sa")};
};

template <>
struct Table<LottieLayer> {
  // "ty" and "ks" are the only keys a layer must have. "shapes" is spelled out as key, not
  // required, and sink maker, because its elements need layer_shapes.
  static constexpr Field<LottieLayer> kFields[] = {
      read<&LottieLayer::ddd>("ddd"),   read<&LottieLayer::ind>("ind"),     required<&LottieLayer::ty>("ty"),
      read<&LottieLayer::nm>("nm"),     read<&LottieLayer::hd>("hd"),       read<&LottieLayer::parent>("parent"),
      read<&LottieLayer::sr>("sr"),     required<&LottieLayer::ks>("ks"),   read<&LottieLayer::ao>("ao"),
      read<&LottieLayer::ip>("ip"),     read<&LottieLayer::op>("op"),       read<&LottieLayer::st>("st"),
      read<&LottieLayer::bm>("bm"),     read<&LottieLayer::tt>("tt"),       read<&LottieLayer::td>("td"),
      read<&LottieLayer::tp>("tp"),     {"shapes", false, &layer_shapes},   read<&LottieLayer::ref_id>("refId"),
      read<&LottieLayer::sc>("sc"),     read<&LottieLayer::sw>("sw"),       read<&LottieLayer::sh>("sh")};
};

template <>
struct Table<LottieAsset> {
  // "layers" is optional, so an asset of another sort, such as an image, still reads and simply
  // has no layers.
  static constexpr Field<LottieAsset> kFields[] = {required<&LottieAsset::id>("id"),
                                                   read<&LottieAsset::layers>("layers")};
};

template <>
struct Table<LottieAnimation> {
  // A file lacking both "fr" and "w" is reported for "fr", which comes first. The table asks only
  // for presence and type; load checks the ranges afterwards.
  static constexpr Field<LottieAnimation> kFields[] = {
      required<&LottieAnimation::v>("v"),   required<&LottieAnimation::fr>("fr"),
      required<&LottieAnimation::ip>("ip"), required<&LottieAnimation::op>("op"),
      required<&LottieAnimation::w>("w"),   required<&LottieAnimation::h>("h"),
      read<&LottieAnimation::nm>("nm"),     read<&LottieAnimation::ddd>("ddd"),
      read<&LottieAnimation::assets>("assets"), read<&LottieAnimation::layers>("layers")};
};

template <>
struct Table<schema::ShapeGroup> {
  static constexpr Field<schema::ShapeGroup> kFields[] = {
      read<&schema::ShapeGroup::nm>("nm"), {"it", false, &group_items}, read<&schema::ShapeGroup::bm>("bm")};
};

template <>
struct Table<ShapePath> {
  static constexpr Field<ShapePath> kFields[] = {read<&ShapePath::nm>("nm"), required<&ShapePath::ks>("ks"),
                                                 read<&ShapePath::d>("d")};
};

template <>
struct Table<ShapeRect> {
  static constexpr Field<ShapeRect> kFields[] = {read<&ShapeRect::nm>("nm"), required<&ShapeRect::p>("p"),
                                                 required<&ShapeRect::s>("s"), read<&ShapeRect::r>("r")};
};

template <>
struct Table<ShapeEllipse> {
  static constexpr Field<ShapeEllipse> kFields[] = {read<&ShapeEllipse::nm>("nm"), required<&ShapeEllipse::p>("p"),
                                                    required<&ShapeEllipse::s>("s")};
};

template <>
struct Table<ShapePolystar> {
  // or is an operator name in C++, hence the member or_ for the key "or". When absent, os, ir, is
  // and r become 0 in convert_shape_item.
  static constexpr Field<ShapePolystar> kFields[] = {
      read<&ShapePolystar::nm>("nm"),      read<&ShapePolystar::sy>("sy"), required<&ShapePolystar::p>("p"),
      required<&ShapePolystar::pt>("pt"),  required<&ShapePolystar::or_>("or"), read<&ShapePolystar::os>("os"),
      read<&ShapePolystar::ir>("ir"),      read<&ShapePolystar::is>("is"), read<&ShapePolystar::r>("r")};
};

template <>
struct Table<ShapeFill> {
  static constexpr Field<ShapeFill> kFields[] = {read<&ShapeFill::nm>("nm"), required<&ShapeFill::c>("c"),
                                                 required<&ShapeFill::o>("o"), read<&ShapeFill::r>("r")};
};

template <>
struct Table<DashItem> {
  // An entry lacking either key fails the whole file.
  static constexpr Field<DashItem> kFields[] = {required<&DashItem::n>("n"), required<&DashItem::v>("v")};
};

template <>
struct Table<ShapeStroke> {
  static constexpr Field<ShapeStroke> kFields[] = {
      read<&ShapeStroke::nm>("nm"), required<&ShapeStroke::c>("c"), required<&ShapeStroke::o>("o"),
      required<&ShapeStroke::w>("w"), read<&ShapeStroke::lc>("lc"), read<&ShapeStroke::lj>("lj"),
      read<&ShapeStroke::ml>("ml"), read<&ShapeStroke::d>("d")};
};

template <>
struct Table<schema::GradientColors> {
  static constexpr Field<schema::GradientColors> kFields[] = {required<&schema::GradientColors::p>("p"),
                                                              required<&schema::GradientColors::k>("k")};
};

template <>
struct Table<ShapeGradientFill> {
  static constexpr Field<ShapeGradientFill> kFields[] = {
      read<&ShapeGradientFill::nm>("nm"), read<&ShapeGradientFill::t>("t"), required<&ShapeGradientFill::s>("s"),
      required<&ShapeGradientFill::e>("e"), required<&ShapeGradientFill::g>("g"),
      required<&ShapeGradientFill::o>("o"), read<&ShapeGradientFill::r>("r")};
};

// No "d": a gradient stroke's dashes are skipped.
template <>
struct Table<ShapeGradientStroke> {
  static constexpr Field<ShapeGradientStroke> kFields[] = {
      read<&ShapeGradientStroke::nm>("nm"),   read<&ShapeGradientStroke::t>("t"),
      required<&ShapeGradientStroke::s>("s"), required<&ShapeGradientStroke::e>("e"),
      required<&ShapeGradientStroke::g>("g"), required<&ShapeGradientStroke::o>("o"),
      required<&ShapeGradientStroke::w>("w"), read<&ShapeGradientStroke::lc>("lc"),
      read<&ShapeGradientStroke::lj>("lj"),   read<&ShapeGradientStroke::ml>("ml")};
};

template <>
struct Table<ShapeTransform> {
  // All keys are optional, so a bare {"ty": "tr"} is valid and leaves its group unmoved and
  // unscaled.
  static constexpr Field<ShapeTransform> kFields[] = {
      read<&ShapeTransform::nm>("nm"), read<&ShapeTransform::a>("a"),   read<&ShapeTransform::p>("p"),
      read<&ShapeTransform::s>("s"),   read<&ShapeTransform::r>("r"),   read<&ShapeTransform::o>("o"),
      read<&ShapeTransform::sk>("sk"), read<&ShapeTransform::sa>("sa")};
};

template <>
struct Table<ShapeTrim> {
  static constexpr Field<ShapeTrim> kFields[] = {read<&ShapeTrim::nm>("nm"), required<&ShapeTrim::s>("s"),
                                                 required<&ShapeTrim::e>("e"), required<&ShapeTrim::o>("o"),
                                                 read<&ShapeTrim::m>("m")};
};

template <>
struct Table<ShapeRepeater> {
  // "tr" is required, yet all of its own keys are optional, so an empty object satisfies it.
  static constexpr Field<ShapeRepeater> kFields[] = {read<&ShapeRepeater::nm>("nm"), required<&ShapeRepeater::c>("c"),
                                                     required<&ShapeRepeater::o>("o"),
                                                     required<&ShapeRepeater::tr>("tr")};
};

template <>
struct Table<ShapeMerge> {
  static constexpr Field<ShapeMerge> kFields[] = {read<&ShapeMerge::nm>("nm"), read<&ShapeMerge::mm>("mm")};
};

template <>
struct Table<ShapeRoundCorners> {
  // Rounded corners are read and checked although convert_shape_item drops them, so an item
  // without "r" still fails the file.
  static constexpr Field<ShapeRoundCorners> kFields[] = {read<&ShapeRoundCorners::nm>("nm"),
                                                         required<&ShapeRoundCorners::r>("r")};
};

// Holds for a type with a Table specialisation, which must stand above the first use of make_sink
// for that type.
template <class R>
concept Record = requires { Table<R>::kFields; };

// Tells where the parser stands: every character it takes passes through here.
class TrackedIterator {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  TrackedIterator() = default;
  // All copies share furthest, since the parser works on copies and the caller needs the position
  // after they are gone.
  TrackedIterator(const char* at, const char** furthest) : at_(at), furthest_(furthest) {}
  reference operator*() const { return *at_; }
  TrackedIterator& operator++() {
    ++at_;
    // Only moves forward, so an older copy stepping on cannot pull the position back.
    if (at_ > *furthest_) *furthest_ = at_;
    return *this;
  }
  TrackedIterator operator++(int) {
    TrackedIterator before = *this;
    ++*this;
    return before;
  }
  friend bool operator==(const TrackedIterator& a, const TrackedIterator& b) { return a.at_ == b.at_; }

 private:
  const char* at_ = nullptr;
  const char** furthest_ = nullptr;
};

// Bridges nlohmann's SAX callbacks to EventReader: a callback for a value, key or bracket becomes
// one Event, and a false return stops the parse with the reason left in failure.
class SaxHandler {
 public:
  using Json = varkel_base::json::Json;

  explicit SaxHandler(sinks::EventReader& reader) : reader_(reader) {}

  bool null() { return feed(event(EventKind::Null)); }
  bool boolean(bool value) {
    Event e = event(EventKind::Bool);
    e.boolean = value;
    return feed(e);
  }
  bool number_integer(Json::number_integer_t value) {
    Event e = event(EventKind::Integer);
    e.integer = value;
    return feed(e);
  }
  // nlohmann reports non-negative integers here and negative ones through number_integer, which is
  // why a shape position arrives as Unsigned.
  bool number_unsigned(Json::number_unsigned_t value) {
    Event e = event(EventKind::Unsigned);
    e.unsigned_integer = value;
    return feed(e);
  }
  bool number_float(Json::number_float_t value, const Json::string_t&) {
    Event e = event(EventKind::Float);
    e.number = value;
    return feed(e);
  }
  bool string(Json::string_t& value) { return feed(text_event(EventKind::String, value)); }
  // Not reached from JSON text; the SAX interface requires the member.
  bool binary(Json::binary_t&) { return fail({ReadError::Kind::Syntax, "binary values are not JSON"}); }
  bool start_object(std::size_t) { return feed(event(EventKind::StartObject)); }
  bool key(Json::string_t& value) { return feed(text_event(EventKind::Key, value)); }
  bool end_object() { return feed(event(EventKind::EndObject)); }
  bool start_array(std::size_t) { return feed(event(EventKind::StartArray)); }
  bool end_array() { return feed(event(EventKind::EndArray)); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    // nlohmann's text starts with its own id and position; the cause follows them.
    std::string_view text = error.what();
    if (const auto column = text.find("column "); column != std::string_view::npos) {
      if (const auto colon = text.find(": ", column); colon != std::string_view::npos) text.remove_prefix(colon + 2);
    }
    return fail({ReadError::Kind::Syntax, std::string(text)});
  }

  // Set at most once in a parse, because the parse ends at the first false return.
  std::optional<Failure> failure;

 private:
  static Event event(EventKind kind) {
    Event e;
    e.kind = kind;
    return e;
  }
  static Event text_event(EventKind kind, Json::string_t& text) {
    Event e = event(kind);
    // The parser passes its string by mutable reference, so it can be taken without a copy.
    e.text = std::move(text);
    return e;
  }
  bool feed(const Event& e) {
    if (auto failed = reader_.feed(e)) return fail(std::move(*failed));
    return true;
  }
  bool fail(Failure why) {
    failure = std::move(why);
    return false;
  }

  sinks::EventReader& reader_;
};

template <class T>
constexpr bool kIsOptional = false;
template <class T>
constexpr bool kIsOptional<std::optional<T>> = true;
template <class T>
constexpr bool kIsList = false;
template <class T>
constexpr bool kIsList<std::vector<T>> = true;

}  // namespace

namespace sinks {

// Picks the sink for T at compile time; a list calls it again for each element. A struct without a
// Table falls through to ScalarSink, so a new record type needs one.
template <class T>
std::unique_ptr<Sink> make_sink(T* out) {
  if constexpr (Record<T>) {
    return std::make_unique<RecordSink<T>>(out, std::span<const Field<T>>(Table<T>::kFields));
  } else if constexpr (kIsOptional<T>) {
    return std::make_unique<OptionalSink<typename T::value_type>>(out);
  } else if constexpr (kIsList<T>) {
    using Element = typename T::value_type;
    return std::make_unique<ListSink<Element>>(out, [](Element& element) { return make_sink(&element); });
  } else if constexpr (std::is_same_v<T, varkel_base::json::Json>) {
    return std::make_unique<JsonSink>(out);
  } else {
    return std::make_unique<ScalarSink<T>>(out);
  }
}

}  // namespace sinks

std::expected<LottieAnimation, ReadError> read_lottie(std::string_view text) {
  LottieAnimation animation;
  sinks::EventReader reader(sinks::make_sink(&animation), 0, true);
  SaxHandler handler(reader);
  const char* furthest = text.data();
  const bool read = nlohmann::json::sax_parse(TrackedIterator(text.data(), &furthest),
                                              TrackedIterator(text.data() + text.size(), &furthest), &handler);
  // The parser accepting the text is not enough: the sinks must also have received a complete
  // value.
  if (read && reader.finished()) return animation;
  // A failure from a sink or from the parser is in handler.failure; the text here covers a read
  // that ended without either.
  Failure failure = handler.failure.value_or(Failure{ReadError::Kind::Syntax, "unexpected end of input"});
  const std::string_view before(text.data(), static_cast<std::size_t>(furthest - text.data()));
  const auto line_start = before.rfind('\n');
  return std::unexpected(ReadError{
      failure.kind, std::move(failure.cause), 1 + static_cast<std::size_t>(std::ranges::count(before, '\n')),
      line_start == std::string_view::npos ? before.size() : before.size() - line_start - 1});
}

}  // namespace varkel_plugin_animation::lottie
