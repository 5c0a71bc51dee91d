// What the program fetches over the web, on the HTTPS stand-in
// (platform/http): documentation files (IDocumentationDownloader) and the
// probe of a collaboration server's authentication method
// (IServerAuthProbe). RegisterCacheClasses registers both.
#pragma once

namespace kuvo {

void RegisterHttpServices();

}  // namespace kuvo
