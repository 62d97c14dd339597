// Page d'essai des pièces d'étude partagées, montée seulement sous pilotage
// automatique : les tests de bout en bout y mènent le sélecteur, la carte, le
// rail et les champs sur le vrai programme. Elle tient elle-même les valeurs
// qu'un écran d'étude recevrait du cœur, et garde la trace de chaque validation.
import { useState } from 'react';
import { clesLibellesModules } from '../etudes/modules';
import type { SousPrefecture } from '../reference/base';
import { useTraduction } from '../texte/catalogue';
import { ChoixSousPrefecture } from '../etude/ChoixSousPrefecture';
import { FicheSousPrefecture } from '../etude/FicheSousPrefecture';
import {
  BadgeMode,
  CelluleNombre,
  ChampNombre,
  ChampNombreNullable,
  ChampNombreOptionnel,
  ChampSortie,
  SectionRepliable,
  SectionSaisie,
  VerdictRefus,
} from '../etude/formulaire';
import { formaterUneDecimale } from '../etude/nombres';
import { ConteneurRail, RailEtude, useRemonterEnTete, type EtapeRail } from '../etude/rail';

declare global {
  interface Window {
    __merivoPageEssai?: { validations: [string, unknown][] };
  }
}

function noter(champ: string, valeur: unknown) {
  (window.__merivoPageEssai ??= { validations: [] }).validations.push([champ, valeur]);
}

/** Rappel de validation qui note la valeur avant de la garder. */
function noterPuis<T>(champ: string, garder: (valeur: T) => void) {
  return (valeur: T) => {
    noter(champ, valeur);
    garder(valeur);
  };
}

export function PageEssaiEtude() {
  const t = useTraduction('etudes');
  const tc = useTraduction();
  const [choisie, definirChoisie] = useState<SousPrefecture | null>(null);
  const [cale, definirCale] = useState(true);
  const [etape, definirEtape] = useState('site');
  const [facteur, definirFacteur] = useState(0.0015);
  const [plafond, definirPlafond] = useState<number | undefined>(undefined);
  const [autonomie, definirAutonomie] = useState<number | null>(null);
  const [cellules, definirCellules] = useState<(number | null)[]>([12.5, null, 1234.5]);
  useRemonterEnTete(etape);

  const etapes: EtapeRail[] = [
    { cle: 'site', libelle: t('parcours.etape_site') },
    { cle: 'ressource', libelle: t('parcours.etape_ressource') },
    { cle: 'charge', libelle: t('parcours.etape_charge') },
    { cle: 'champ', libelle: t('parcours.etape_champ') },
    { cle: 'stockage', libelle: t('parcours.etape_stockage') },
    { cle: 'resultats', libelle: t('parcours.etape_resultats'), groupe: 'resultats' },
  ];

  return (
    <div className="flex min-h-full" data-page="essai-etude">
      <ConteneurRail>
        <RailEtude
          libelleModule={tc(clesLibellesModules.minireseau)}
          module="minireseau"
          titre="Étude d’essai"
          badge={<BadgeMode mode={cale ? 'cale' : 'brut'} />}
          etapes={etapes}
          active={etape}
          onNaviguer={definirEtape}
        />
      </ConteneurRail>
      <div className="min-w-0 flex-1 p-[1.25rem]">
        <SectionSaisie titre={t('parcours.etape_site')}>
          <ChoixSousPrefecture
            choisie={choisie}
            cale={cale}
            onChoisir={(s) => {
              noter('sousPrefecture', s.pcode);
              definirChoisie(s);
            }}
            onCaler={noterPuis('cale', definirCale)}
          />
        </SectionSaisie>
        <SectionSaisie titre="Champs d’essai" aide="Chaque validation est notée.">
          <ChampNombre
            libelle="Facteur"
            detail="Valeur tirée d’une bibliothèque."
            unite="kg/kWh"
            decimales={3}
            valeur={facteur}
            onCommit={noterPuis('facteur', definirFacteur)}
          />
          <VerdictRefus verdict={facteur > 1 ? { faute: 'Le facteur doit rester inférieur à 1.' } : null} />
          <ChampNombreOptionnel
            libelle="Plafond"
            unite="kW"
            decimales={1}
            valeur={plafond}
            onCommit={noterPuis('plafond', definirPlafond)}
          />
          <ChampNombreNullable
            libelle="Autonomie"
            unite="jours"
            decimales={1}
            valeur={autonomie}
            onCommit={noterPuis('autonomie', definirAutonomie)}
          />
          <ChampSortie libelle="Somme des cellules" texte={formaterUneDecimale(cellules.reduce<number>((a, b) => a + (b ?? 0), 0))} unite="kWh" />
          <div className="flex gap-[0.5rem]">
            {cellules.map((v, i) => (
              <CelluleNombre
                key={i}
                libelle={`Cellule ${i + 1}`}
                decimales={1}
                large={i === 2}
                valeur={v}
                onCommit={(n) => {
                  noter(`cellule${i + 1}`, n);
                  definirCellules((c) => c.map((x, j) => (j === i ? n : x)));
                }}
              />
            ))}
          </div>
        </SectionSaisie>
        {choisie && (
          <SectionRepliable titre={t('sous_prefecture.fiche_titre')}>
            <FicheSousPrefecture sp={choisie} />
          </SectionRepliable>
        )}
      </div>
    </div>
  );
}
