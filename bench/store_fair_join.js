#!/usr/bin/env node
// s3rver (from testing/node_modules) with a multipart Complete step that
// costs what a real store's does, for the store benchmark:
//
//   node bench/store_fair_join.js <the arguments of s3rver's command>
//
// s3rver's own Complete reads every part back through an MD5 and writes the
// object again (7-9 s for 2 GiB), a step every multipart client pays alike
// and that a real store does in about constant time. Here the parts are
// joined by the kernel (`cat` copies file to file with copy_file_range) and
// the ETag is made the way S3 makes a multipart object's: the MD5 of the
// parts' MD5s, a dash and the number of parts. Everything else is s3rver's.
'use strict';

const { spawn } = require('child_process');
const crypto = require('crypto');
const fs = require('fs');
const path = require('path');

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

FilesystemStore.prototype.putObjectMultipart = async function putObjectMultipart(
  bucket,
  uploadId,
  parts,
) {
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
};

require(path.join(s3rver, 'bin', 's3rver.js'));
