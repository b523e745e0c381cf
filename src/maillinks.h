#pragma once

// Mail links: handed to the desktop's opener in the user's environment.
namespace Startup {

// Sends the mail links that the web engine passes to the desktop to the
// desktop's opener, xdg-open, in programsEnvironment(). Before the
// application object.
void handleMailLinks();

} // namespace Startup
