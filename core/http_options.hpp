#pragma once
// The libcurl option calls behind every request, in one table, so that a test can play a libcurl
// that refuses some of them (as releases before 7.85 refuse the text forms of the protocol options).
namespace orvik::http {

struct OptionCalls {
  int (*number)(void* easy, int option, long value);       // returns a CURLcode
  int (*text)(void* easy, int option, const char* value);  // returns a CURLcode
};

// The table in use: libcurl's own calls unless a test swapped one.
OptionCalls& optionCalls();

}  // namespace orvik::http
