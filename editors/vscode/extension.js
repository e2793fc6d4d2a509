// The debug type "tamrin" in VS Code: a session runs tamrin-dap, taken from
// the setting tamrin.adapterPath or, where that is empty, from the PATH.
'use strict';

const fs = require('fs');
const path = require('path');
const vscode = require('vscode');

const programName = process.platform === 'win32' ? 'tamrin-dap.exe' : 'tamrin-dap';

function isExecutableFile(file) {
  try {
    fs.accessSync(file, fs.constants.X_OK);
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

// The adapter's program for a session in folder (a workspace folder's path,
// against which a relative setting is taken); raises an error that says
// what to set where neither the setting nor the PATH gives one.
function adapterProgram(folder) {
  const setting = vscode.workspace.getConfiguration('tamrin').get('adapterPath', '');
  if (setting) {
    const file = path.resolve(folder || process.cwd(), setting);
    if (isExecutableFile(file)) return file;
    throw new Error(`The setting tamrin.adapterPath names ${file}, which is no executable ` +
      'file. Set it to the path of tamrin-dap (build/src/dap/tamrin-dap in a build tree).');
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const file = dir && path.join(dir, programName);
    if (file && isExecutableFile(file)) return file;
  }
  throw new Error(`${programName} is not on the PATH. Set tamrin.adapterPath to the path of ` +
    'tamrin-dap (build/src/dap/tamrin-dap in a build tree), or put it on the PATH.');
}

function activate(context) {
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('tamrin', {
    createDebugAdapterDescriptor(session) {
      const folder = session.workspaceFolder && session.workspaceFolder.uri.fsPath;
      return new vscode.DebugAdapterExecutable(adapterProgram(folder), []);
    },
  }));
}

function deactivate() {}

module.exports = { activate, deactivate };
