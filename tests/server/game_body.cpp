/*
 * Builds request bodies for the tests: gameBody joins the preamble, one piece for each field and
 * the closing line, and sends each piece through normaliseLineBreaks separately.
 */
#include "tests/server/game_body.h"

namespace velmora::server::test {

std::string normaliseLineBreaks(const std::string &piece) {
  std::string out;
  char remembered = 0;
  for (char ch : piece) {
    if (ch == '\r' || ch == '\n') {
      // A different second character completes a pair and adds nothing, while a repeated one is a
      // new break: "\n\r" gives one CR LF, "\n\n" two.
      if (remembered) {
        if (ch == remembered) out += "\r\n";
        remembered = 0;
      } else {
        out += "\r\n";
        remembered = ch;
      }
    } else {
      out += ch;
      remembered = 0;
    }
  }
  return out;
}

std::string gameBody(const Fields &fields, const std::string &boundary) {
  std::string body = normaliseLineBreaks("\n\n");
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const bool last = i + 1 == fields.size();
    std::string value = fields[i].second;
    if (last) {
      // Runs before normalisation, so a lone LF in the last value survives as CR LF.
      for (std::size_t p; (p = value.find("\r\n")) != std::string::npos;) value.erase(p, 2);
    }
    std::string piece = "--" + boundary + "\nContent-Disposition: form-data; name=\"" + fields[i].first + "\"\n\n" + value;
    if (!last) piece += "\r\n";
    body += normaliseLineBreaks(piece);
  }
  body += normaliseLineBreaks("\n--" + boundary + "--\n");
  return body;
}

}  // namespace velmora::server::test
