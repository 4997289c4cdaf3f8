// Entry point of the runtime: one application object, run until asked to quit.
#include "app/runtime_app.h"

int main(int argc, char** argv)
{
    static KMT::RUNTIME_APP app(argc, argv);
    return app.Run();
}
