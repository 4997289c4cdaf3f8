// Entry point of the runtime: one application object, run until asked to quit.
#include "app/runtime_app.h"

int main()
{
    KMT::RUNTIME_APP app;
    return app.Run();
}
