import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { demarrerProgramme } from '../lib/pilote.mjs';

// Le réglage « animations » de GTK est ce que la vue web lit comme la demande
// de mouvement réduit de l'utilisateur.
describe('mouvement réduit', () => {
  let p;
  let config;
  before(async () => {
    config = fs.mkdtempSync(path.join(os.tmpdir(), 'merivo-gtk-'));
    fs.mkdirSync(path.join(config, 'gtk-3.0'));
    fs.writeFileSync(path.join(config, 'gtk-3.0/settings.ini'), '[Settings]\ngtk-enable-animations=0\n');
    p = await demarrerProgramme({ env: { XDG_CONFIG_HOME: config } });
    await p.ouvrirCoffreDEssai();
    // Sur l'étude neuve, sans nom : Ctrl+S y laisse une notification.
    await p.allerA('/parcours');
    await p.attendreQue('return !!document.querySelector("[data-page=parcours] [data-rail]")');
  });
  after(async () => {
    await p?.fermer();
    fs.rmSync(config, { recursive: true, force: true });
  });

  it('les fenêtres, voiles et menus ne s’animent plus ; les notifications, si', async () => {
    assert.equal(await p.executer('return matchMedia("(prefers-reduced-motion: reduce)").matches'), true);
    const animation = (slot) =>
      p.executer('return getComputedStyle(document.querySelector(`[data-slot=${arguments[0]}]`)).animationName', [slot]);

    const touche = (t) => p.requete('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions: [{ type: 'keyDown', value: t }, { type: 'keyUp', value: t }] }] });
    await p.executer('document.querySelector("[data-slot=menubar-trigger]").focus(); return 1;');
    await touche('\uE007');
    await p.attendreQue('return !!document.querySelector("[data-slot=menubar-content]")');
    assert.equal(await animation('menubar-content'), 'none');
    await touche('\uE00C');
    await p.attendreQue('return !document.querySelector("[data-slot=menubar-content]")');

    await p.requete('POST', '/actions', { actions: [{ type: 'key', id: 'clavier', actions: [
      { type: 'keyDown', value: '\uE009' }, { type: 'keyDown', value: 's' }, { type: 'keyUp', value: 's' }, { type: 'keyUp', value: '\uE009' }] }] });
    await p.attendreQue('return !!document.querySelector("[data-slot=notification]")');
    await p.executer('window.dispatchEvent(new Event("merivo:raccourcis")); return 1;');
    await p.attendreQue('return !!document.querySelector("[data-fenetre=raccourcis]") && !!document.querySelector("[data-slot=notification]")');
    assert.equal(await animation('dialog-content'), 'none');
    assert.equal(await animation('dialog-overlay'), 'none');
    assert.equal(await animation('notification'), 'menu-entree');
  });
});
