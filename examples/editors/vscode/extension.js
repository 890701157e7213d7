// A minimal client: starts `nestcheck --lsp` for C files and passes the "nestcheck"
// settings on, at start and whenever they change.
const vscode = require('vscode');
const { LanguageClient } = require('vscode-languageclient/node');

let client;

function activate(context) {
  const config = vscode.workspace.getConfiguration('nestcheck');
  const server = { command: config.get('path'), args: ['--lsp'] };
  client = new LanguageClient('nestcheck', 'nestcheck', server, {
    documentSelector: [{ scheme: 'file', language: 'c' }],
    initializationOptions: { nestcheck: { warnings: config.get('warnings'), modern: config.get('modern') } },
    synchronize: { configurationSection: 'nestcheck' },
  });
  context.subscriptions.push(client);
  return client.start();
}

function deactivate() {
  return client ? client.stop() : undefined;
}

module.exports = { activate, deactivate };
