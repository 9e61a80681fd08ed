# Reference predictions of the scripts' response-surface predictor for a machined part far from 0
# against its spread: 30 parts of diameter 100 +- 0.07 mm and mass 50 +- 0.035 g (within the
# tolerances 100 +- 0.1 mm and 50 +- 0.05 g), full quadratic, computed once with R's lm (QR least
# squares) by
#   Rscript rsm_machined.R > rsm_machined.csv        (R 4.2.2)
# The data are given in mm and g (repeated in CommonBlock_test.cpp); the same fit in m and kg
# (each value / 1000) and in micrometres and mg (each value * 1000), predicted at the tolerance's
# corners (99.9, 49.95), (100.1, 50.05), (99.9, 50.05) and (100.1, 49.95) in the same units.
d <- c(99.9856, 100.0037, 100.0493, 99.9471, 99.9543, 99.9529, 100.0506, 100.0531, 100.0588, 100.0633, 99.9335, 100.0002, 99.9835, 100.0493, 99.9486, 100.0290, 99.9812, 99.9758, 99.9844, 100.0100, 99.9966, 100.0597, 99.9348, 100.0378, 99.9413, 100.0083, 100.0682, 99.9961, 99.9839, 100.0250)
m <- c(49.97825, 50.01375, 50.01300, 49.97485, 49.99370, 49.99750, 49.96920, 49.98035, 50.03415, 50.01985, 49.99985, 49.99935, 49.97470, 49.96645, 50.00380, 50.03330, 49.96675, 50.00865, 49.98930, 49.98850, 50.00910, 50.02255, 49.98755, 50.01455, 49.96870, 49.97900, 50.01135, 49.97455, 50.03300, 49.97450)
y <- c(53.93, 55.35, 58.01, 53.49, 53.64, 53.69, 55.23, 55.78, 58.93, 58.27, 53.45, 55.19, 53.11, 54.90, 54.18, 57.16, 52.54, 54.71, 53.98, 54.45, 55.75, 58.11, 53.27, 57.26, 52.38, 54.29, 58.27, 53.30, 55.83, 54.35)
pd <- c(99.9, 100.1, 99.9, 100.1)
pm <- c(49.95, 50.05, 50.05, 49.95)
fmt <- function(x) sprintf("%.17g", x)
cat("units,pred1,pred2,pred3,pred4\n")
for (u in c("mm", "m", "um")) {
  to <- function(v) if (u == "mm") v else if (u == "m") v / 1000 else v * 1000
  x1 <- to(d); x2 <- to(m)
  fit <- lm(y ~ x1 + x2 + I(x1^2) + I(x2^2) + I(x1 * x2))
  stopifnot(!any(is.na(coef(fit))))
  pr <- predict(fit, data.frame(x1 = to(pd), x2 = to(pm)))
  cat(paste(c(u, fmt(pr)), collapse = ","), "\n", sep = "")
}
