/*
 * Reads a page's call from JSON, finds the method by name and runs it, turning failures into text
 * for the page. The request overload of Handle parses with Call::Read and passes the Call to the
 * other overload, which does the lookup. Bound methods decode their arguments with ArgText and
 * ArgBool. Add takes no lock, so methods must be in the table before calls come from several
 * threads.
 */
#include "page/bridge.hpp"

#include <fmt/format.h>

#include <optional>
#include <vector>

#include "core/text.hpp"
#include "page/page_json.hpp"

namespace orvik::page {

std::string ErrorReply(std::string_view text) { return R"({"error":)" + JsonString(text) + "}"; }

std::string CountMismatch(std::string_view method, size_t least, size_t most, size_t got) {
  if (least == most) return fmt::format("{} 需要 {} 个参数，收到 {} 个", method, least, got);
  return fmt::format("{} 需要 {} 到 {} 个参数，收到 {} 个", method, least, most, got);
}

// Requires i < args.size(), so callers check the count first. Nothing is converted: a number is
// refused. The message counts from 1, so i = 0 is reported as argument 1.
std::expected<std::string, std::string> ArgText(std::string_view method, Arguments args, size_t i) {
  std::string_view s;
  if (args[i].get(s)) return std::unexpected(fmt::format("{} 的第 {} 个参数应为文本", method, i + 1));
  return std::string(s);
}

std::expected<bool, std::string> ArgBool(std::string_view method, Arguments args, size_t i) {
  bool b = false;
  if (args[i].get(b)) return std::unexpected(fmt::format("{} 的第 {} 个参数应为 true 或 false", method, i + 1));
  return b;
}

std::expected<Call, std::string> Call::Read(std::string_view request) {
  if (request.size() > kMaxCallBytes) return std::unexpected("调用的数据太大");
  Call call;
  // Kept on the heap so that its address survives moving the Call; the stored elements refer back
  // into it.
  call.parser_ = std::make_unique<simdjson::dom::parser>();
  simdjson::dom::object object;
  std::optional<simdjson::dom::element> nameMember, argsMember;
  simdjson::dom::array args;
  // Also false when the JSON is valid but its root is not an object.
  bool wellFormed = !call.parser_->parse(request.data(), request.size()).get(object);
  // A member given twice: the later one counts, as in the cloud's replies.
  if (wellFormed) {
    for (auto [key, value] : object) {
      if (key == "name") nameMember = value;
      else if (key == "args") argsMember = value;
    }
  }
  // The order matters: the missing-member tests guard the dereferences after them, and the two get
  // calls also fill name_ and args.
  if (!wellFormed || !nameMember || !argsMember || nameMember->get(call.name_) || argsMember->get(args))
    return std::unexpected(R"(调用的格式不对：应为 {"name": 方法名, "args": [参数…]})");
  // Copies only element handles, giving Args() contiguous storage to span.
  call.args_.assign(args.begin(), args.end());
  return call;
}

Reply Bridge::Handle(std::string_view request, const Sink& result) const {
  auto call = Call::Read(request);
  if (!call) return std::unexpected(std::move(call.error()));
  return Handle(*call, result);
}

Reply Bridge::Handle(const Call& call, const Sink& result) const {
  auto it = methods_.find(call.Name());
  if (it == methods_.end()) return std::unexpected(fmt::format("没有这个方法：{}", call.Name()));
  Reply reply = it->second(call.Args(), result);
  // A message cut by bytes can end inside a character; the page gets text either way.
  if (!reply) reply.error() = ReplaceInvalidUtf8(reply.error());
  return reply;
}

}  // namespace orvik::page
