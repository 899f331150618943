/*
 * Runs the review flow as a coroutine in two waits, first for the review information and then for
 * the launched dialog. Exceptions and null operations end it as "review_unavailable" with the
 * stage named, while an operation that finishes with an error code gets a failure event of its
 * own. Each of these exits returns early, so the launch is reached only after a successful
 * request.
 */
#include "first_run/StoreReviewTask.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "engine/App.h"
#include "services/Services.h"
#include "services/StoreReview.h"

// Demangles the type name and keeps what follows the last "::", so "a::B" gives "B". A template
// name is left whole because its last "::" may lie inside the arguments: cutting "a::B<c::D>"
// there would leave "D>".
std::string currentExceptionTypeName() {
  const std::type_info* type = abi::__cxa_current_exception_type();
  if (!type) return "unknown";
  int status = 0;
  char* raw = abi::__cxa_demangle(type->name(), nullptr, nullptr, &status);
  // When demangling fails the raw mangled name is used. The demangled buffer is allocated with
  // malloc, so it is copied into the string and then released with free, which accepts null.
  std::string name = (status == 0 && raw) ? raw : type->name();
  std::free(raw);
  // Drop the namespaces of a plain class name; template names stay whole.
  if (name.find('<') == std::string::npos)
    if (const auto pos = name.rfind("::"); pos != std::string::npos) name = name.substr(pos + 2);
  return name;
}

namespace {
std::string errorPayload(services::ReviewErrorCode code) {
  return std::string("{\"error\":\"") + services::reviewErrorName(code) + "\"}";
}
std::string unavailablePayload(const char* stage, const std::string& typeName) {
  return std::string("{\"stage\":\"") + stage + "\",\"exception\":\"" + typeName + "\"}";
}
}  // namespace

engine::Task storeReviewTask(engine::App& app) {
  auto& analytics = services::analytics(app);
  analytics.reportEvent("review_flow_started");

  // Declared outside the try block so that both live in the coroutine across the first wait; the
  // client is needed again for the launch.
  std::unique_ptr<services::ReviewClient> client;
  std::shared_ptr<services::ReviewRequestOperation> request;
  try {
    client = services::storeReview(app).createClient();
    request = client->requestReviewFlow();
  } catch (...) {
    analytics.reportEvent("review_unavailable", unavailablePayload("request", currentExceptionTypeName()));
    co_return;
  }
  // A null operation cannot be awaited, so it is reported with "null" in place of an exception
  // type.
  if (!request) {
    analytics.reportEvent("review_unavailable", unavailablePayload("request", "null"));
    co_return;
  }
  co_await *request;

  // The error is read only after the wait, and info() only once it is NoError.
  if (request->error() != services::ReviewErrorCode::NoError) {
    analytics.reportEvent("review_request_failed", errorPayload(request->error()));
    co_return;
  }
  analytics.reportEvent("review_request_success");
  std::shared_ptr<services::ReviewLaunchOperation> launch;
  try {
    launch = client->launchReviewFlow(request->info());
  } catch (...) {
    analytics.reportEvent("review_unavailable", unavailablePayload("launch", currentExceptionTypeName()));
    co_return;
  }
  if (!launch) {
    analytics.reportEvent("review_unavailable", unavailablePayload("launch", "null"));
    co_return;
  }
  co_await *launch;

  if (launch->error() == services::ReviewErrorCode::NoError)
    analytics.reportEvent("review_flow_completed");
  else
    analytics.reportEvent("review_launch_failed", errorPayload(launch->error()));
}
