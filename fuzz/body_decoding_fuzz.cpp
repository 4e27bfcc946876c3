// Every request body the remote API decodes, fed arbitrary bytes: a decode gives a record or no value, and
// never crashes or raises.

#include "Model/RurireMessages.h"
#include "Networking/HTTPRequest.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    HTTPRequest request;
    request.body = QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)request.decodeJSON<RurireMessageType>();
    (void)request.decodeJSON<RurirePairRequest>();
    (void)request.decodeJSON<RurireCueRequest>();
    (void)request.decodeJSON<RurireSongTriggerRequest>();
    (void)request.decodeJSON<RurireTransportTriggerRequest>();
    (void)request.decodeJSON<RurireMIDINoteTriggerRequest>();
    (void)request.decodeJSON<RurireSetlistSyncRequest>();
    (void)request.decodeJSON<RurireSongLibrarySyncRequest>();
    return 0;
}
