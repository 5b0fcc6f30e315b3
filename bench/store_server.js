#!/usr/bin/env node
// The store of the store benchmark: s3rver (from testing/node_modules) run
// as several processes on one port and one data folder, with a multipart
// Complete step that costs what a real store's does:
//
//   STORE_PROCESSES=N STORE_JOIN=fair node bench/store_server.js <s3rver's arguments>
//
// Processes: one s3rver is one Node thread, and every byte it takes passes
// its MD5 and its write stream on that thread; a client that sends parts on
// several connections then waits on the store, not on itself. With N
// processes (Node's cluster, 1 by default) the listening socket is shared
// and each connection goes to one process, so a single stream (one
// `curl -T`) still meets one process while parts sent side by side spread
// over several, as on a real store. The processes keep nothing in memory
// between requests: an upload opened in one takes parts in the others, the
// data folder is the state.
//
// Complete: s3rver's own reads every part back through an MD5 and writes
// the object again (7-9 s for 2 GiB), a step every multipart client pays
// alike and that a real store does in about constant time. Here the parts
// are joined by the kernel (`cat` copies file to file with
// copy_file_range) and the ETag is made the way S3 makes a multipart
// object's: the MD5 of the parts' MD5s, a dash and the number of parts.
// STORE_JOIN=s3rver keeps s3rver's own step. Everything else is s3rver's.
'use strict';

const { spawn } = require('child_process');
const cluster = require('cluster');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

const processes = Number.parseInt(process.env.STORE_PROCESSES || '1', 10);
const joining = process.env.STORE_JOIN || 'fair';
if (!(processes >= 1)) {
  console.error(`STORE_PROCESSES is a count of at least 1, not ${process.env.STORE_PROCESSES}`);
  process.exit(2);
}
if (joining !== 'fair' && joining !== 's3rver') {
  console.error(`STORE_JOIN is fair or s3rver, not ${joining}`);
  process.exit(2);
}

if (processes > 1 && cluster.isPrimary) {
  // The primary only hands connections out; a process that ends on its own
  // ends the store, so that the bench sees it fail instead of slowing down.
  let stopping = false;
  const stop = code => {
    stopping = true;
    for (const worker of Object.values(cluster.workers)) worker.process.kill('SIGTERM');
    process.exitCode = code;
  };
  for (let i = 0; i < processes; i++) cluster.fork();
  cluster.on('exit', (worker, code, signal) => {
    if (stopping) return;
    console.error(`store process ${worker.process.pid} ended (${signal || code})`);
    stop(1);
  });
  process.on('SIGTERM', () => stop(0));
  process.on('SIGINT', () => stop(0));
  return;
}

const s3rver = path.join(__dirname, '..', 'testing', 'node_modules', 's3rver');
const FilesystemStore = require(path.join(s3rver, 'lib', 'stores', 'filesystem.js'));

function join(sources, target) {
  return new Promise((resolve, reject) => {
    const out = fs.openSync(target, 'w');
    const cat = spawn('cat', ['--', ...sources], { stdio: ['ignore', out, 'inherit'] });
    cat.on('error', error => {
      fs.closeSync(out);
      reject(error);
    });
    cat.on('close', code => {
      fs.closeSync(out);
      if (code === 0) resolve();
      else reject(new Error(`joining the parts failed with status ${code}`));
    });
  });
}

async function fairPutObjectMultipart(bucket, uploadId, parts) {
  const uploadDir = path.join(this.getResourcePath(bucket, undefined, 'uploads'), uploadId);
  const key = (await fs.promises.readFile(path.join(uploadDir, 'key'))).toString();
  const metadata = JSON.parse(await fs.promises.readFile(path.join(uploadDir, 'metadata')));
  const numbers = parts.map(part => part.number).sort((a, b) => a - b);
  const sources = numbers.map(number => path.join(uploadDir, number.toString()));
  const objectPath = this.getResourcePath(bucket, key, 'object');
  await fs.promises.mkdir(path.dirname(objectPath), { recursive: true });
  await join(sources, objectPath);
  const etag = crypto.createHash('md5');
  for (const source of sources) {
    etag.update(Buffer.from((await fs.promises.readFile(`${source}.md5`)).toString(), 'hex'));
  }
  const md5 = `${etag.digest('hex')}-${sources.length}`;
  const { size } = await fs.promises.stat(objectPath);
  await this.putMetadata(bucket, key, metadata, md5);
  await fs.promises.rm(uploadDir, { recursive: true, force: true });
  return { size, md5 };
}

if (joining === 'fair') FilesystemStore.prototype.putObjectMultipart = fairPutObjectMultipart;
require(path.join(s3rver, 'bin', 's3rver.js'));
