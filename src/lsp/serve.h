// nestcheck --lsp: the language server on standard input and output.
#pragma once

#include <string>
#include <vector>

namespace nestcheck::lsp {

class MessageReader;
class Server;

// Hands every complete frame to the server, and has the reader look for the next message
// after a body that was not JSON.
void handle_frames(MessageReader& reader, Server& server);

// Serves one client until it sends exit or goes away; args are the program's arguments
// (the checker options among them apply to every document). Returns the exit status.
int serve(const std::vector<std::string>& args, int in_fd, int out_fd);

}  // namespace nestcheck::lsp
