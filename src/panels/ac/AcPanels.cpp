// Panels of the AC measurement family.
