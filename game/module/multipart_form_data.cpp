/*
 * Assembles a multipart/form-data body from named text values. Values given as JSON become text
 * when added, and getBody joins them between boundary lines and then records the type and length
 * headers. The order is therefore fields and boundary first, getBody next, getHeaders last; a
 * change made after getBody needs another call to it, or headers and body disagree.
 */
#include "game/module/multipart_form_data.h"

#include "game/module/print.h"

#include <velmora/engine/digest.h>
#include <velmora/engine/fatal.h>

#include <atomic>
#include <chrono>
#include <ctime>

namespace velmora::game {

namespace {

// The boundary only has to be unique; the inputs are what the game always mixed in: an object
// identity, the wall clock in seconds and the processor time used so far.
std::string freshBoundary(const void* self) {
  static std::atomic<unsigned long long> serial{0};
  std::string seed = "MultipartFormData";
  // The counter keeps boundaries apart even when two forms reuse one address within the same
  // second.
  seed += std::to_string(reinterpret_cast<std::uintptr_t>(self)) + ":" + std::to_string(++serial);
  seed += std::to_string(std::time(nullptr));
  seed += std::to_string(static_cast<double>(std::clock()) / CLOCKS_PER_SEC);
  return "MPFD-" + engine::sha1Hex(seed);
}

std::string valueText(const Json& value) { return toText(value); }

}  // namespace

MultipartFormData::MultipartFormData() : boundary_(freshBoundary(this)) {
  headers_.emplace_back("MIME-Version", "1.0");
}

void MultipartFormData::addField(std::string name, const Json& value) {
  add("field", std::move(name), value);
}

void MultipartFormData::add(std::string intent, std::string name, const Json& value) {
  elements_.push_back(Element{std::move(intent), std::move(name), valueText(value)});
}

void MultipartFormData::addElement(Element element) { elements_.push_back(std::move(element)); }

void MultipartFormData::addHeader(std::string name, std::string value) {
  for (auto& header : headers_) {
    // Replacing in place keeps a second getBody call from leaving two Content-Length headers. The
    // comparison is case-sensitive.
    if (header.first == name) {
      header.second = std::move(value);
      return;
    }
  }
  headers_.emplace_back(std::move(name), std::move(value));
}

void MultipartFormData::setBoundry(std::string boundary) { boundary_ = std::move(boundary); }

std::string MultipartFormData::normalizeLineBreaks(std::string_view piece) {
  std::string out;
  out.reserve(piece.size() + 8);
  char remembered = 0;
  for (char c : piece) {
    if (c == '\r' || c == '\n') {
      // Here remembered holds a break already written that may have a partner. In CR LF the LF
      // differs from it and is swallowed; in LF LF the second is equal and gets its own CR LF.
      // Either way the pair is closed, so a third break starts afresh.
      if (remembered != 0) {
        if (c == remembered) out += "\r\n";
        remembered = 0;
      } else {
        out += "\r\n";
        remembered = c;
      }
    } else {
      out += c;
      remembered = 0;
    }
  }
  return out;
}

std::string MultipartFormData::getBody() {
  std::string body = normalizeLineBreaks("\n\n");
  for (std::size_t i = 0; i < elements_.size(); ++i) {
    const Element& element = elements_[i];
    bool last = i + 1 == elements_.size();
    std::string value = element.value;
    if (last && value.find("\r\n") != std::string::npos) {
      // The server reads the last value up to the CR LF before the closing boundary, so a CR LF
      // inside it would cut the value short.
      std::string stripped;
      for (std::size_t at = 0; at < value.size(); ++at) {
        if (value[at] == '\r' && at + 1 < value.size() && value[at + 1] == '\n') {
          ++at;
          continue;
        }
        stripped += value[at];
      }
      VPRINT("MultipartFormData: CR LF removed from the last field", element.name);
      value = std::move(stripped);
    }
    std::string piece = "--" + boundary_ + "\nContent-Disposition: form-data; name=\"" + element.name + "\"\n\n" + value;
    // The last part has no closing break of its own: the final boundary piece begins with one.
    if (!last) piece += "\r\n";
    body += normalizeLineBreaks(piece);
  }
  body += normalizeLineBreaks("\n--" + boundary_ + "--\n");
  addHeader("Content-Type", "multipart/form-data; boundary=" + boundary_);
  // Measured on the finished body, since normalisation turns one-byte breaks into two bytes.
  addHeader("Content-Length", std::to_string(body.size()));
  return body;
}

const MultipartFormData::Headers& MultipartFormData::getHeaders() const {
  bool type = false;
  bool length = false;
  for (const auto& header : headers_) {
    type = type || header.first == "Content-Type";
    length = length || header.first == "Content-Length";
  }
  // Only presence is checked, not whether the values fit the current elements.
  if (!type || !length) engine::fatal("assertion failed!");
  return headers_;
}

}  // namespace velmora::game
