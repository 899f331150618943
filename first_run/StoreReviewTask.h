#pragma once
// The store review flow as a task: request review information, then launch the review
// dialog, reporting each outcome to analytics. Holds no reference to whoever started it.
#include <string>

#include "engine/Task.h"

namespace engine {
class App;
}

// Starts at once (reports "review_flow_started" before the first wait); start it with
// Component::startTask.
engine::Task storeReviewTask(engine::App& app);

// The type name of the exception being handled, without namespaces ("ReviewServiceUnavailable").
// Call only inside a catch block.
std::string currentExceptionTypeName();
