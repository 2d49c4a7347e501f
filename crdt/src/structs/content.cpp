#include "structs/content.hpp"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>

#include <varkel_base/check.hpp>
#include <varkel_base/overloaded.hpp>
#include "encoding/any.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

namespace {

bool is_json_text(const std::string& text) { return parse_json(text).has_value(); }

// The room a run of text keeps for the size: a little past it instead of the doubling
// strings do. Items live as long as the document, most stop growing soon, and doubled room
// was half of what the text of an edited document held.
std::size_t with_room(std::size_t size) { return size + std::max<std::size_t>(size / 8, 8); }

std::uint32_t checked_count(std::size_t size) {
  VARKEL_CHECK(size <= std::numeric_limits<std::uint32_t>::max(), "content of more than 2^32 units");
  return static_cast<std::uint32_t>(size);
}

}  // namespace

TextUnits::TextUnits(std::u16string_view text) : size_(checked_count(text.size())) {
  if (text.size() > kInPlace) {
    heap_ = new char16_t[text.size()];
    capacity_ = size_;
  }
  std::copy(text.begin(), text.end(), data());
}

TextUnits::TextUnits(TextUnits&& other) noexcept : size_(other.size_), capacity_(other.capacity_) {
  if (other.in_place()) {
    std::copy_n(other.local_, kInPlace, local_);
  } else {
    heap_ = other.heap_;
  }
  other.size_ = 0;
  other.capacity_ = kInPlace;
}

TextUnits& TextUnits::operator=(TextUnits&& other) noexcept {
  if (this != &other) {
    release();
    new (this) TextUnits(std::move(other));
  }
  return *this;
}

void TextUnits::release() {
  if (!in_place()) delete[] heap_;
  size_ = 0;
  capacity_ = kInPlace;
}

void TextUnits::reshape(std::size_t capacity) {
  const std::u16string_view units = view();
  if (capacity <= kInPlace) {
    if (in_place()) return;
    char16_t* old = heap_;
    std::copy(units.begin(), units.end(), local_);
    delete[] old;
    capacity_ = kInPlace;
    return;
  }
  auto* grown = new char16_t[capacity];
  std::copy(units.begin(), units.end(), grown);
  if (!in_place()) delete[] heap_;
  heap_ = grown;
  capacity_ = checked_count(capacity);
}

void TextUnits::truncate(std::size_t size) {
  size_ = static_cast<std::uint32_t>(std::min<std::size_t>(size, size_));
  if (capacity_ > with_room(size)) reshape(size);
}

void TextUnits::append(std::u16string_view more) {
  const std::size_t size = size_ + more.size();
  if (size > capacity_) reshape(with_room(size));
  std::copy(more.begin(), more.end(), data() + size_);
  size_ = checked_count(size);
}

AnyValues::AnyValues(const AnyValues& other) : bits_(other.bits_), size_(other.size_), form_(other.form_) {
  if (form_ == Form::Array && size_ > 0) {
    Any* copy = std::allocator<Any>().allocate(room(size_));
    std::uninitialized_copy_n(other.array(), size_, copy);
    bits_ = reinterpret_cast<std::uint64_t>(copy);
  }
}

AnyValues::AnyValues(AnyValues&& other) noexcept
    : bits_(std::exchange(other.bits_, 0)), size_(std::exchange(other.size_, 0)), form_(std::exchange(other.form_, Form::Array)) {}

AnyValues& AnyValues::operator=(AnyValues&& other) noexcept {
  if (this != &other) {
    release();
    bits_ = std::exchange(other.bits_, 0);
    size_ = std::exchange(other.size_, 0);
    form_ = std::exchange(other.form_, Form::Array);
  }
  return *this;
}

void AnyValues::release() {
  if (form_ == Form::Array && size_ > 0) {
    std::destroy_n(array(), size_);
    std::allocator<Any>().deallocate(array(), room(size_));
  }
  bits_ = 0;
  size_ = 0;
  form_ = Form::Array;
}

Any AnyValues::operator[](std::size_t index) const {
  switch (form_) {
    case Form::Array:
      return array()[index];
    case Form::Undefined:
      return Undefined{};
    case Form::Null:
      return nullptr;
    case Form::Bool:
      return bits_ != 0;
    case Form::Number:
      return std::bit_cast<double>(bits_);
  }
  return Undefined{};
}

void AnyValues::reserve(std::size_t size) {
  VARKEL_CHECK(form_ == Form::Array, "only an array grows");
  if (room(size) == room(size_)) return;
  Any* grown = std::allocator<Any>().allocate(room(size));
  if (size_ > 0) {
    std::uninitialized_move_n(array(), size_, grown);
    std::destroy_n(array(), size_);
    std::allocator<Any>().deallocate(array(), room(size_));
  }
  bits_ = reinterpret_cast<std::uint64_t>(grown);
}

void AnyValues::to_array(std::size_t size) {
  if (form_ == Form::Array) return;
  const Any scalar = (*this)[0];
  Any* grown = std::allocator<Any>().allocate(room(size));
  std::construct_at(grown, scalar);
  bits_ = reinterpret_cast<std::uint64_t>(grown);
  form_ = Form::Array;
}

void AnyValues::push_back(Any value) {
  if (size_ == 0) {
    const Any::Value& v = value.value();
    if (std::holds_alternative<Undefined>(v)) {
      form_ = Form::Undefined;
    } else if (std::holds_alternative<std::nullptr_t>(v)) {
      form_ = Form::Null;
    } else if (const bool* b = std::get_if<bool>(&v)) {
      form_ = Form::Bool;
      bits_ = *b ? 1 : 0;
    } else if (const double* d = std::get_if<double>(&v)) {
      form_ = Form::Number;
      bits_ = std::bit_cast<std::uint64_t>(*d);
    }
    if (form_ != Form::Array) {
      size_ = 1;
      return;
    }
  }
  const std::size_t size = size_ + std::size_t{1};
  if (form_ != Form::Array) {
    to_array(size);
  } else {
    reserve(size);
  }
  std::construct_at(array() + size_, std::move(value));
  size_ = checked_count(size);
}

AnyValues AnyValues::split(std::size_t offset) {
  AnyValues tail;
  if (offset >= size_) return tail;
  if (offset == 0) return std::exchange(*this, AnyValues());
  // Only arrays hold more than one value.
  for (std::size_t i = offset; i < size_; ++i) tail.push_back(std::move(array()[i]));
  AnyValues head;
  for (std::size_t i = 0; i < offset; ++i) head.push_back(std::move(array()[i]));
  *this = std::move(head);
  return tail;
}

void AnyValues::append(AnyValues&& more) {
  for (std::size_t i = 0; i < more.size(); ++i) {
    push_back(more.form_ == Form::Array ? std::move(more.array()[i]) : more[i]);
  }
  more.release();
}

TypeContent::TypeContent(wire::TypeRef kind, std::optional<std::string> name)
    : bits_(static_cast<std::uintptr_t>(kind)) {
  if (name) bits_ |= reinterpret_cast<std::uintptr_t>(new std::string(std::move(*name)));
}

TypeContent::TypeContent(const TypeContent& other)
    : TypeContent(other.kind(), other.has_name() ? std::optional<std::string>(*other.name()) : std::nullopt) {
  branch = other.branch;
}

TypeContent& TypeContent::operator=(TypeContent&& other) noexcept {
  if (this != &other) {
    delete name();
    bits_ = std::exchange(other.bits_, 0);
    branch = other.branch;
  }
  return *this;
}

TypeContent::~TypeContent() { delete name(); }

wire::ContentRef content_ref(const Content& content) {
  using R = wire::ContentRef;
  static constexpr R kRefs[] = {R::Deleted, R::Json,   R::Binary, R::String, R::Embed,
                                R::Format,  R::Type,   R::Any,    R::Doc};
  return kRefs[content.index()];
}

std::uint64_t content_length(const Content& content) {
  return std::visit(varkel_base::Overloaded{
                        [](const DeletedContent& c) -> std::uint64_t { return c.length; },
                        [](const JsonContent& c) -> std::uint64_t { return c.texts->size(); },
                        [](const StringContent& c) -> std::uint64_t { return c.text.size(); },
                        [](const AnyContent& c) -> std::uint64_t { return c.values.size(); },
                        [](const auto&) -> std::uint64_t { return 1; },
                    },
                    content);
}

void write_content(lib0::Encoder& encoder, const Content& content, std::uint64_t offset) {
  std::visit(varkel_base::Overloaded{
                 [&](const DeletedContent& c) { encoder.write_var_uint(c.length - offset); },
                 [&](const JsonContent& c) {
                   encoder.write_var_uint(c.texts->size() - offset);
                   for (std::size_t i = offset; i < c.texts->size(); ++i) encoder.write_string((*c.texts)[i]);
                 },
                 [&](const BinaryContent& c) { encoder.write_var_bytes(*c.bytes); },
                 [&](const StringContent& c) {
                   encoder.write_string(c.text.view().substr(offset));
                 },
                 [&](const EmbedContent& c) { encoder.write_string(*c.json); },
                 [&](const OutOfLine<FormatContent>& c) {
                   encoder.write_string(c->key);
                   encoder.write_string(c->json);
                 },
                 [&](const TypeContent& c) {
                   encoder.write_var_uint(static_cast<std::uint64_t>(c.kind()));
                   if (c.kind() == wire::TypeRef::XmlElement || c.kind() == wire::TypeRef::XmlHook) {
                     encoder.write_string(c.node_name());
                   }
                 },
                 [&](const AnyContent& c) {
                   encoder.write_var_uint(c.values.size() - offset);
                   for (std::size_t i = offset; i < c.values.size(); ++i) write_any(encoder, c.values[i]);
                 },
                 [&](const OutOfLine<DocContent>& c) {
                   encoder.write_string(c->guid);
                   write_any(encoder, c->options);
                 },
             },
             content);
}

std::expected<void, Error> read_content(lib0::Decoder& decoder, wire::ContentRef ref, Content& content) {
  using R = wire::ContentRef;
  switch (ref) {
    case R::Deleted: {
      content = DeletedContent{VARKEL_TRY(decoder.read_var_uint())};
      return {};
    }
    case R::Json: {
      const auto count = VARKEL_TRY(decoder.read_count());
      std::vector<std::string> texts;
      texts.reserve(lib0::reserve_for(count));
      for (std::size_t i = 0; i < count; ++i) {
        auto text = VARKEL_TRY(decoder.read_string());
        if (text != wire::kJsonUndefined && !is_json_text(text)) {
          return std::unexpected(Error::InvalidJson);
        }
        texts.push_back(std::move(text));
      }
      content = JsonContent{std::move(texts)};
      return {};
    }
    case R::Binary: {
      const auto bytes = VARKEL_TRY(decoder.read_var_bytes());
      content = BinaryContent{Bytes(bytes.begin(), bytes.end())};
      return {};
    }
    case R::String: {
      // Decoded through one buffer used again, then held in exactly the room it needs.
      thread_local std::u16string units;
      lib0::to_utf16(VARKEL_TRY(decoder.read_string_view()), units);
      content = StringContent{TextUnits(units)};
      return {};
    }
    case R::Embed: {
      auto json = VARKEL_TRY(decoder.read_string());
      if (!is_json_text(json)) return std::unexpected(Error::InvalidJson);
      content = EmbedContent{std::move(json)};
      return {};
    }
    case R::Format: {
      auto key = VARKEL_TRY(decoder.read_string());
      auto json = VARKEL_TRY(decoder.read_string());
      if (!is_json_text(json)) return std::unexpected(Error::InvalidJson);
      content = OutOfLine<FormatContent>(FormatContent{std::move(key), std::move(json)});
      return {};
    }
    case R::Type: {
      const auto kind = VARKEL_TRY(decoder.read_var_uint());
      if (kind >= wire::kTypeRefCount) return std::unexpected(Error::UnknownTypeRef);
      const auto ref = static_cast<wire::TypeRef>(kind);
      std::optional<std::string> name;
      if (ref == wire::TypeRef::XmlElement || ref == wire::TypeRef::XmlHook) name = VARKEL_TRY(decoder.read_string());
      content = TypeContent(ref, std::move(name));
      return {};
    }
    case R::Any: {
      const auto count = VARKEL_TRY(decoder.read_count());
      AnyContent out;
      for (std::size_t i = 0; i < count; ++i) {
        out.values.push_back(VARKEL_TRY(read_any(decoder)));
      }
      content = std::move(out);
      return {};
    }
    case R::Doc: {
      auto guid = VARKEL_TRY(decoder.read_string());
      auto options = VARKEL_TRY(read_any(decoder));
      content = OutOfLine<DocContent>(DocContent{std::move(guid), std::move(options)});
      return {};
    }
    case R::Gc:
    case R::Skip:
      break;
  }
  return std::unexpected(Error::UnknownContent);
}


Content split_content(Content& content, std::uint64_t offset) {
  return std::visit(
      varkel_base::Overloaded{
          [&](DeletedContent& c) -> Content {
            const DeletedContent right{c.length - offset};
            c.length = offset;
            return right;
          },
          [&](JsonContent& c) -> Content {
            auto& texts = *c.texts;
            JsonContent right{std::vector<std::string>(
                std::make_move_iterator(texts.begin() + static_cast<std::ptrdiff_t>(offset)),
                std::make_move_iterator(texts.end()))};
            texts.resize(offset);
            return right;
          },
          [&](StringContent& c) -> Content {
            StringContent right{TextUnits(c.text.view().substr(offset))};
            c.text.truncate(offset);
            const char16_t last = c.text.back();
            if (last >= 0xd800 && last <= 0xdbff) {
              c.text.back() = u'\ufffd';
              right.text.front() = u'\ufffd';
            }
            return right;
          },
          [&](AnyContent& c) -> Content {
            return AnyContent{c.values.split(offset)};
          },
          // Every other kind has length one and is never cut.
          [](auto&) -> Content { VARKEL_CHECK(false, "only divisible content is cut"); },
      },
      content);
}

bool merge_content(Content& left, Content& right) {
  if (left.index() != right.index()) return false;
  return std::visit(
      varkel_base::Overloaded{
          [&](DeletedContent& l) {
            l.length += std::get<DeletedContent>(right).length;
            return true;
          },
          [&](JsonContent& l) {
            auto& r = *std::get<JsonContent>(right).texts;
            l.texts->insert(l.texts->end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
            return true;
          },
          [&](StringContent& l) {
            l.text.append(std::get<StringContent>(right).text);
            return true;
          },
          [&](AnyContent& l) {
            l.values.append(std::move(std::get<AnyContent>(right).values));
            return true;
          },
          [](auto&) { return false; },
      },
      left);
}

}  // namespace crdt
