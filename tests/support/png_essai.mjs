// PNG écrits par les essais en JavaScript, bloc par bloc : Node 20 n'a pas
// encore de CRC-32 dans zlib.
import zlib from 'node:zlib';

const crc32 = (octets) => {
  let c = ~0;
  for (const o of octets) {
    c ^= o;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xedb88320 & -(c & 1));
  }
  return ~c >>> 0;
};

// Un bloc PNG : longueur, type, données, CRC.
export function blocPng(type, donnees) {
  const corps = Buffer.concat([Buffer.from(type, 'latin1'), donnees]);
  const n = Buffer.alloc(4);
  n.writeUInt32BE(donnees.length);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(corps));
  return Buffer.concat([n, corps, crc]);
}

// Un PNG de 8 bits par canal dont l'en-tête annonce largeur × hauteur (en
// gris, ou en RVB pour `typeCouleur` 2) et dont les données compressées sont
// `idat`, tenues pour justes ou non.
export function png(largeur, hauteur, idat, typeCouleur = 0) {
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(largeur, 0);
  ihdr.writeUInt32BE(hauteur, 4);
  ihdr.set([8, typeCouleur, 0, 0, 0], 8);
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    blocPng('IHDR', ihdr),
    blocPng('IDAT', idat),
    blocPng('IEND', Buffer.alloc(0)),
  ]);
}

// Un PNG RVB de `cote` × `cote` pixels que `remplir(lignes, debut, n)` peint
// ligne à ligne (les n octets de chaque ligne, après son octet de filtre),
// compressé au niveau `niveau` de zlib.
export function pngRvb(cote, remplir, niveau) {
  const pas = cote * 3 + 1;
  const lignes = Buffer.alloc(pas * cote);
  for (let y = 0; y < cote; y++) remplir(lignes, y * pas + 1, cote * 3);
  return png(cote, cote, zlib.deflateSync(lignes, { level: niveau }), 2);
}
