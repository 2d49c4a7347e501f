#include "structs/content.hpp"

#include <algorithm>
#include <cstring>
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

std::uint64_t AnyValues::word() const {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes_, sizeof word);
  return word;
}

void AnyValues::set_word(std::uint64_t word) { std::memcpy(bytes_, &word, sizeof word); }

std::uint32_t AnyValues::count() const {
  std::uint32_t count = 0;
  std::memcpy(&count, bytes_ + kWordBytes, sizeof count);
  return count;
}

void AnyValues::set_count(std::uint32_t count) { std::memcpy(bytes_ + kWordBytes, &count, sizeof count); }

std::string_view AnyValues::text() const {
  if (form_ == Form::ShortText) return {bytes_, short_length_};
  return {reinterpret_cast<const char*>(word()), count()};
}

void AnyValues::set_bytes(Form form, std::string_view bytes) {
  const std::uint32_t length = checked_count(bytes.size());
  char* copy = std::allocator<char>().allocate(length);
  std::memcpy(copy, bytes.data(), length);
  form_ = form;
  set_word(reinterpret_cast<std::uint64_t>(copy));
  set_count(length);
}

AnyValues::AnyValues(const AnyValues& other) : short_length_(other.short_length_), form_(other.form_) {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  if (form_ == Form::Array && count() > 0) {
    Any* copy = std::allocator<Any>().allocate(room(count()));
    std::uninitialized_copy_n(other.array(), count(), copy);
    set_word(reinterpret_cast<std::uint64_t>(copy));
  } else if (form_ == Form::LongText || form_ == Form::Encoded) {
    set_bytes(form_, other.text());
  }
}

AnyValues::AnyValues(AnyValues&& other) noexcept : short_length_(other.short_length_), form_(other.form_) {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
  other.form_ = Form::Array;
  other.set_count(0);
}

AnyValues& AnyValues::operator=(AnyValues&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    short_length_ = other.short_length_;
    form_ = std::exchange(other.form_, Form::Array);
    other.set_count(0);
  }
  return *this;
}

void AnyValues::release() {
  if (form_ == Form::Array && count() > 0) {
    std::destroy_n(array(), count());
    std::allocator<Any>().deallocate(array(), room(count()));
  } else if (has_bytes()) {
    std::allocator<char>().deallocate(reinterpret_cast<char*>(word()), count());
  }
  set_word(0);
  set_count(0);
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
      return word() != 0;
    case Form::Number:
      return std::bit_cast<double>(word());
    case Form::ShortText:
    case Form::LongText:
      return std::string(text());
    case Form::Encoded: {
      lib0::Decoder decoder(std::span(reinterpret_cast<const std::uint8_t*>(word()), count()));
      auto value = read_any(decoder);
      VARKEL_CHECK(value.has_value(), "a value kept in its encoding reads back");
      return std::move(*value);
    }
  }
  return Undefined{};
}

void AnyValues::reserve(std::size_t size) {
  VARKEL_CHECK(form_ == Form::Array, "only an array grows");
  if (room(size) == room(count())) return;
  Any* grown = std::allocator<Any>().allocate(room(size));
  if (count() > 0) {
    std::uninitialized_move_n(array(), count(), grown);
    std::destroy_n(array(), count());
    std::allocator<Any>().deallocate(array(), room(count()));
  }
  set_word(reinterpret_cast<std::uint64_t>(grown));
}

void AnyValues::to_array(std::size_t size) {
  if (form_ == Form::Array) return;
  Any single = (*this)[0];
  release();
  Any* grown = std::allocator<Any>().allocate(room(size));
  std::construct_at(grown, std::move(single));
  set_word(reinterpret_cast<std::uint64_t>(grown));
  set_count(1);
}

void AnyValues::push_back(Any value) {
  if (size() == 0) {
    const Any::Value& v = value.value();
    if (std::holds_alternative<Undefined>(v)) {
      form_ = Form::Undefined;
    } else if (std::holds_alternative<std::nullptr_t>(v)) {
      form_ = Form::Null;
    } else if (const bool* b = std::get_if<bool>(&v)) {
      form_ = Form::Bool;
      set_word(*b ? 1 : 0);
    } else if (const double* d = std::get_if<double>(&v)) {
      form_ = Form::Number;
      set_word(std::bit_cast<std::uint64_t>(*d));
    } else if (const std::string* s = std::get_if<std::string>(&v)) {
      if (s->size() <= kShortText) {
        form_ = Form::ShortText;
        std::memcpy(bytes_, s->data(), s->size());
        short_length_ = static_cast<std::uint8_t>(s->size());
      } else {
        set_bytes(Form::LongText, *s);
      }
    }
    if (form_ != Form::Array) return;
  }
  const std::size_t size = this->size() + std::size_t{1};
  if (form_ != Form::Array) {
    to_array(size);
  } else {
    reserve(size);
  }
  std::construct_at(array() + count(), std::move(value));
  set_count(checked_count(size));
}

void AnyValues::push_back_read(Any value) {
  if (size() > 0 || !(value.is<AnyArray>() || value.is<AnyObject>() || value.is<UnreadableAny>())) {
    return push_back(std::move(value));
  }
  lib0::Encoder encoder;
  write_any(encoder, value);
  const auto& bytes = encoder.bytes();
  set_bytes(Form::Encoded, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

AnyValues AnyValues::split(std::size_t offset) {
  AnyValues tail;
  if (offset >= size()) return tail;
  if (offset == 0) return std::exchange(*this, AnyValues());
  // Only arrays hold more than one value.
  for (std::size_t i = offset; i < count(); ++i) tail.push_back(std::move(array()[i]));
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

FormatContent::FormatContent(std::string_view key, std::string_view json) {
  if (key.size() + json.size() <= kInPlace) {
    std::memcpy(bytes_, key.data(), key.size());
    std::memcpy(bytes_ + key.size(), json.data(), json.size());
    key_length_ = static_cast<std::uint8_t>(key.size());
    json_length_ = static_cast<std::uint8_t>(json.size());
    return;
  }
  const Lengths lengths{checked_count(key.size()), checked_count(json.size())};
  char* room = std::allocator<char>().allocate(sizeof lengths + key.size() + json.size());
  std::memcpy(room, &lengths, sizeof lengths);
  std::memcpy(room + sizeof lengths, key.data(), key.size());
  std::memcpy(room + sizeof lengths + key.size(), json.data(), json.size());
  std::memcpy(bytes_, &room, sizeof room);
  key_length_ = kOnHeap;
}

FormatContent::FormatContent(FormatContent&& other) noexcept
    : key_length_(std::exchange(other.key_length_, 0)), json_length_(std::exchange(other.json_length_, 0)) {
  std::memcpy(bytes_, other.bytes_, sizeof bytes_);
}

FormatContent& FormatContent::operator=(FormatContent&& other) noexcept {
  if (this != &other) {
    release();
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    key_length_ = std::exchange(other.key_length_, 0);
    json_length_ = std::exchange(other.json_length_, 0);
  }
  return *this;
}

const char* FormatContent::heap() const {
  const char* room = nullptr;
  std::memcpy(&room, bytes_, sizeof room);
  return room;
}

FormatContent::Lengths FormatContent::heap_lengths() const {
  Lengths lengths{};
  std::memcpy(&lengths, heap(), sizeof lengths);
  return lengths;
}

std::string_view FormatContent::key() const {
  if (key_length_ != kOnHeap) return {bytes_, key_length_};
  return {heap() + sizeof(Lengths), heap_lengths().key};
}

std::string_view FormatContent::json() const {
  if (key_length_ != kOnHeap) return {bytes_ + key_length_, json_length_};
  const Lengths lengths = heap_lengths();
  return {heap() + sizeof lengths + lengths.key, lengths.json};
}

void FormatContent::release() {
  if (key_length_ != kOnHeap) return;
  const Lengths lengths = heap_lengths();
  std::allocator<char>().deallocate(const_cast<char*>(heap()), sizeof lengths + lengths.key + lengths.json);
  key_length_ = 0;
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
                 [&](const FormatContent& c) {
                   encoder.write_string(c.key());
                   encoder.write_string(c.json());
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
      content = FormatContent(key, json);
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
        out.values.push_back_read(VARKEL_TRY(read_any(decoder)));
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
