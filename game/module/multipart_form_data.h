// The multipart form body every request to the game server carries (Module.network's
// class_MultipartFormData). The byte layout is fixed because the server parses it: a two-line
// preamble, one part per field, no CR LF after the last value, and every piece's line breaks
// normalised to CR LF on its own.
#pragma once

#include "game/module/json.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::game {

class MultipartFormData {
 public:
  struct Element {
    std::string intent;  // only "field" is sent by the game
    std::string name;
    std::string value;
  };
  using Headers = std::vector<std::pair<std::string, std::string>>;

  /// A fresh boundary, the "MIME-Version" header and no elements.
  MultipartFormData();

  void addField(std::string name, const Json& value);
  void add(std::string intent, std::string name, const Json& value);
  void addElement(Element element);
  void addHeader(std::string name, std::string value);
  void setBoundry(std::string boundary);

  /// Builds the body and sets "Content-Type" (with the boundary) and "Content-Length".
  std::string getBody();
  /// The headers; getBody must have run first (a programming error otherwise).
  const Headers& getHeaders() const;

  const std::string& boundary() const { return boundary_; }
  const std::vector<Element>& elements() const { return elements_; }

  /// CR, LF, CR LF and LF CR each become one CR LF; two line feeds stay two.
  static std::string normalizeLineBreaks(std::string_view piece);

 private:
  std::string boundary_;
  Headers headers_;
  std::vector<Element> elements_;
};

}  // namespace velmora::game
