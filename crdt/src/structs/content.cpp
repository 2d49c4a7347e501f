#include "structs/content.hpp"

#include <algorithm>

#include <varkel_base/check.hpp>
#include <varkel_base/overloaded.hpp>
#include "encoding/any.hpp"
#include <varkel_base/try.hpp>

namespace crdt {

namespace {

bool is_json_text(const std::string& text) { return parse_json(text).has_value(); }

}  // namespace

wire::ContentRef content_ref(const Content& content) {
  using R = wire::ContentRef;
  static constexpr R kRefs[] = {R::Deleted, R::Json,   R::Binary, R::String, R::Embed,
                                R::Format,  R::Type,   R::Any,    R::Doc};
  return kRefs[content.index()];
}

std::uint64_t content_length(const Content& content) {
  return std::visit(varkel_base::Overloaded{
                        [](const DeletedContent& c) -> std::uint64_t { return c.length; },
                        [](const JsonContent& c) -> std::uint64_t { return c.texts.size(); },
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
                   encoder.write_var_uint(c.texts.size() - offset);
                   for (std::size_t i = offset; i < c.texts.size(); ++i) encoder.write_string(c.texts[i]);
                 },
                 [&](const BinaryContent& c) { encoder.write_var_bytes(c.bytes); },
                 [&](const StringContent& c) {
                   encoder.write_string(std::u16string_view(c.text).substr(offset));
                 },
                 [&](const EmbedContent& c) { encoder.write_string(c.json); },
                 [&](const OutOfLine<FormatContent>& c) {
                   encoder.write_string(c->key);
                   encoder.write_string(c->json);
                 },
                 [&](const TypeContent& c) {
                   encoder.write_var_uint(static_cast<std::uint64_t>(c.kind));
                   if (c.kind == wire::TypeRef::XmlElement || c.kind == wire::TypeRef::XmlHook) {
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
      JsonContent out;
      out.texts.reserve(lib0::reserve_for(count));
      for (std::size_t i = 0; i < count; ++i) {
        auto text = VARKEL_TRY(decoder.read_string());
        if (text != wire::kJsonUndefined && !is_json_text(text)) {
          return std::unexpected(Error::InvalidJson);
        }
        out.texts.push_back(std::move(text));
      }
      content = std::move(out);
      return {};
    }
    case R::Binary: {
      const auto bytes = VARKEL_TRY(decoder.read_var_bytes());
      content = BinaryContent{Bytes(bytes.begin(), bytes.end())};
      return {};
    }
    case R::String: {
      content = StringContent{lib0::to_utf16(VARKEL_TRY(decoder.read_string_view()))};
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
      TypeContent out{static_cast<wire::TypeRef>(kind), {}, nullptr};
      if (out.kind == wire::TypeRef::XmlElement || out.kind == wire::TypeRef::XmlHook) {
        out.name = VARKEL_TRY(decoder.read_string());
      }
      content = std::move(out);
      return {};
    }
    case R::Any: {
      const auto count = VARKEL_TRY(decoder.read_count());
      AnyContent out;
      out.values.reserve(lib0::reserve_for(count));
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

namespace {

// The room a string of text content keeps for the size: a little past it instead of the
// doubling strings do. Items live as long as the document, most stop growing soon, and
// doubled room was half of what the text of an edited document held.
std::size_t with_room(std::size_t size) { return size + std::max<std::size_t>(size / 8, 8); }

}  // namespace

Content split_content(Content& content, std::uint64_t offset) {
  return std::visit(
      varkel_base::Overloaded{
          [&](DeletedContent& c) -> Content {
            const DeletedContent right{c.length - offset};
            c.length = offset;
            return right;
          },
          [&](JsonContent& c) -> Content {
            JsonContent right{{std::make_move_iterator(c.texts.begin() + static_cast<std::ptrdiff_t>(offset)),
                               std::make_move_iterator(c.texts.end())}};
            c.texts.resize(offset);
            return right;
          },
          [&](StringContent& c) -> Content {
            StringContent right{c.text.substr(offset)};
            c.text.resize(offset);
            if (c.text.capacity() > with_room(offset)) c.text.shrink_to_fit();
            const char16_t last = c.text.back();
            if (last >= 0xd800 && last <= 0xdbff) {
              c.text.back() = u'\ufffd';
              right.text.front() = u'\ufffd';
            }
            return right;
          },
          [&](AnyContent& c) -> Content {
            AnyContent right{{std::make_move_iterator(c.values.begin() + static_cast<std::ptrdiff_t>(offset)),
                              std::make_move_iterator(c.values.end())}};
            c.values.resize(offset);
            return right;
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
            auto& r = std::get<JsonContent>(right).texts;
            l.texts.insert(l.texts.end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
            return true;
          },
          [&](StringContent& l) {
            const std::u16string& more = std::get<StringContent>(right).text;
            const std::size_t size = l.text.size() + more.size();
            if (size > l.text.capacity()) {
              std::u16string grown;
              grown.reserve(with_room(size));
              grown.append(l.text).append(more);
              l.text = std::move(grown);
            } else {
              l.text += more;
            }
            return true;
          },
          [&](AnyContent& l) {
            auto& r = std::get<AnyContent>(right).values;
            l.values.insert(l.values.end(), std::make_move_iterator(r.begin()), std::make_move_iterator(r.end()));
            return true;
          },
          [](auto&) { return false; },
      },
      left);
}

}  // namespace crdt
