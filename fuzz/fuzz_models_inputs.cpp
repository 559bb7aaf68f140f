// The models API's inputs of any bytes: query decoding, the JSON body and a listing document.
#include <cstdint>
#include <string_view>

#include "api/models_api.h"
#include "provider/model_listing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)zanli::runner::decode_query_value(text);
  (void)zanli::runner::models_inputs_from_query(text);
  (void)zanli::runner::models_inputs_from_body(text);
  (void)zanli::read_model_listing(text);
  return 0;
}
