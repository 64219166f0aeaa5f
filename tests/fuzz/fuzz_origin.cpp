// The origin classification of a calling frame's origin text, and the URL
// parser under it. The last line is the origin; an input of three or more
// lines also sets up a classifier of its own from its first line (the
// frontend location) and second line (a custom protocol's name), beside the
// program's own classifier (the start page, no custom protocol).
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "build_settings.h"
#include "fuzz_support.h"
#include "shell/core/access_table.h"
#include "shell/core/records.h"
#include "shell/core/url.h"

namespace {

void checkParsedUrl(std::string_view text) {
  using fuzz::check;
  const auto view = wshell::UrlView::parse(text);
  const auto url = wshell::Url::parse(text);
  check(view.ok() == url.ok(), "both URL parsers agree");
  if (!url) {
    check(fuzz::writesCleanly(wshell::Json(url.error().message)) || !fuzz::writesCleanly(wshell::Json(std::string(text))),
          "a refusal is valid UTF-8 when the text is");
    return;
  }
  check(!url->scheme().empty(), "an absolute URL has a scheme");
  check(url->sameOrigin(*url) && url->sameOrigin(*view), "a URL is of its own origin");
  const std::string origin = url->origin();
  check(origin.starts_with(url->scheme() + "://"), "an origin begins with its scheme");
  (void)url->join("../a/./b?q#f");
  (void)url->join(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const wshell::OriginClassifier program = [] {
    auto start = wshell::Url::parse(qerp::build::kStartUrl);
    fuzz::check(start.ok(), "the start page parses");
    return wshell::OriginClassifier(std::move(start).value(), {});
  }();
  using fuzz::check;

  const auto input = fuzz::lines(fuzz::text(data, size));
  const std::string_view origin = input.empty() ? std::string_view() : input.back();
  checkParsedUrl(origin);

  const wshell::CallOrigin decided = program.classify(origin);
  if (const auto* remote = std::get_if<wshell::RemoteOrigin>(&decided)) {
    check(remote->url == origin, "a remote origin is reported as sent");
  }
  check(std::holds_alternative<wshell::RemoteOrigin>(program.classify(std::nullopt)), "no origin is never local");
  check(std::holds_alternative<wshell::RemoteOrigin>(program.classify("null")), "an opaque origin is never local");

  if (input.size() >= 3) {
    std::optional<wshell::Url> frontend;
    if (auto parsed = wshell::Url::parse(input[0])) frontend = std::move(parsed).value();
    const wshell::OriginClassifier own(frontend, {std::string(input[1])});
    (void)own.classify(origin);
    if (frontend && frontend->hierarchical()) {
      check(std::holds_alternative<wshell::LocalOrigin>(own.classify(frontend->origin())),
            "the frontend's own origin is local");
    }
  }
  return 0;
}
